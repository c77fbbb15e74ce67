/*
 * Passes a thread count to OpenCV, turning zero or less into -1, because OpenCV takes 0 as no
 * threading.
 */
#include "baselines/OpenCvThreads.h"

#include <opencv2/core/utility.hpp>

namespace qm {

void setOpenCvThreads(int threads) { cv::setNumThreads(threads > 0 ? threads : -1); }

}  // namespace qm
