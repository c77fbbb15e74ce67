#pragma once
// A picture's outline in a frame: four corners, where a homography takes points, how
// large the outline is and how much of it the frame shows. The tracker measures its
// targets with these; the synthetic camera gives its truth in the same terms.

#include <opencv2/core.hpp>

#include <array>

namespace qm {

using Quad = std::array<cv::Point2f, 4>;  // top-left, top-right, bottom-right, bottom-left

cv::Point2f mapPoint(const cv::Matx33d& h, cv::Point2f p);
Quad mapQuad(const cv::Matx33d& h, const Quad& q);

// Positive when the corners turn clockwise on screen (y down), as a picture's do.
double quadArea(const Quad& q);
// The share of the quadrilateral's area that lies inside the frame.
double shareInFrame(const Quad& q, cv::Size frame);

}  // namespace qm
