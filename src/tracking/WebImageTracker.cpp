/*
 * Runs a chain of callbacks: start subscribes to the engine's initialization event, the event
 * starts the download, and a downloaded picture becomes a target whose found event writes a log
 * line. Without an engine at start nothing is subscribed, so this chain never begins.
 */
#include "tracking/WebImageTracker.h"

#include "engine/SceneObject.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/TrackingEngine.h"

namespace qm {

void WebImageTracker::start() {
  if (TrackingEngine* engine = platformOf(*this).tracking)
    subscription_ = engine->onInitialized.addListener([this](int error) { OnTrackingInitialized(error); });
}

void WebImageTracker::onDestroy() {
  // The listener captures this, so it must be gone before the component is.
  if (TrackingEngine* engine = platformOf(*this).tracking) engine->onInitialized.removeListener(subscription_);
}

void WebImageTracker::OnTrackingInitialized(int /*error: whatever the result, the download goes ahead*/) {
  startRoutine(RetrieveTextureFromWeb());
}

Routine WebImageTracker::RetrieveTextureFromWeb() {
  Platform& p = platformOf(*this);
  HttpRequest request = p.http.getPicture(SampleImageURL);
  co_await request;
  if (!request.failed() && request.picture()) {
    // Kept in the member because the next call takes no argument and reads the picture from there.
    imageFromWeb = request.picture();
    p.log.write("Image downloaded " + request.url());
    CreateImageTargetFromDownloadedTexture();
  } else {
    p.log.write(request.error());
  }
  request.cancel();
}

void WebImageTracker::CreateImageTargetFromDownloadedTexture() {
  Platform& p = platformOf(*this);
  // Checked again here, as the download took time and the method can also be called directly,
  // before there is a picture.
  if (!p.tracking || !imageFromWeb) return;
  auto made = p.tracking->createImageTargetFromPicture(*imageFromWeb, 0.1f, "Astronaut");
  if (!made) {
    p.log.write("<color=red>Cannot make the sample target: " + made.error() + "</color>");
    return;
  }
  SceneObject& target = **made;
  FoundLostHandler& handler = p.tracking->attachHandler(target);
  handler.onTargetFound.addListener([this] { TriggerMethod(); });
  p.log.write("Target created and active" + target.name() + " (ImageTarget)");
}

void WebImageTracker::TriggerMethod() { platformOf(*this).log.write("AddListener"); }

}  // namespace qm
