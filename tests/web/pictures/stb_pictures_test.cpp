/*
 * Runs the shared pictures contract against one StbPictures, built on first use.
 */
#include "browser/pictures/StbPictures.h"
#include "support/PicturesContract.h"

namespace qm::test {

const Pictures& picturesUnderTest() {
  static const StbPictures pictures;
  return pictures;
}

}  // namespace qm::test
