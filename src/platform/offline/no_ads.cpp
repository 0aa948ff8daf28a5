/*
 * Answers each show with an error and then a Failed finish.
 */
#include "platform/offline/no_ads.h"

namespace platform {

void NoAds::Show(const std::string& placementId) {
  listeners_.PostError("no adverts in this build");
  listeners_.PostFinished(placementId, ShowResult::Failed);
}

}  // namespace platform
