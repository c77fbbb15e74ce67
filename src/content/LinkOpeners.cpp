/*
 * Links opened here go through openLink, which asks the device and turns a refusal into a pop-up;
 * the components differ in where the URL comes from and what sets them off. OpenWebsite hooks
 * itself to its button, LinkOpener watches the pointer in every update, and the others wait to be
 * called.
 */
#include "content/LinkOpeners.h"

#include "content/PopupControl.h"

#include "engine/Pointer.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLinkFinder.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/Platform.h"

#include <optional>

namespace qm {

bool openLink(const Component& from, const std::string& url) {
  if (platformOf(from).device.openUrl(url)) return true;
  // The device has written why to the debug log; the user only sees that nothing opened.
  if (PopupControl* popup = from.world().find<PopupControl>(true))
    popup->PopupTurnOn(kLinkFailedHeading, kLinkFailedBody + url + ". Check the link, or try again later.");
  return false;
}

namespace {

void open(const Component& c, const std::string& url) { openLink(c, url); }

}  // namespace

void OpenWebsite::start() {
  button_ = object().getComponent<Button>();
  // The lambda captures this, so the listener must not outlive the component; the id is kept for
  // onDestroy to remove it.
  if (button_) listener_ = button_->onClick.addListener([this] { Open(); });
}

void OpenWebsite::onDestroy() {
  // The button may outlive this component on their object.
  if (button_ && object().getComponent<Button>() == button_) button_->onClick.removeListener(listener_);
  button_ = nullptr;
}

void OpenWebsite::Open() {
  platformOf(*this).log.write("Open Website: " + URL);
  open(*this, URL);
}

void OpenWebsite::OpenCustomURL(const std::string& url) { open(*this, url); }

void WebSite::OnClick() {
  if (Web.empty()) {
    platformOf(*this).log.write("Wrong Web site");
    return;
  }
  open(*this, Web);
}

void MailTo::OnClick() { open(*this, "mailto:" + Mail + "?subject=Quillmark%20App"); }

void LinkClickOpener::OpenByClick() { open(*this, URL); }

void LinkOpener::update() {
  const Pointer* pointer = world().findService<Pointer>();
  const Text* text = object().getComponent<Text>();
  const RectTransform* rect = object().getComponent<RectTransform>();
  if (!pointer || !text || !rect || !text->isActiveAndEnabled()) {
    // Text that is hidden during a press forgets it, so a release after it reappears opens
    // nothing.
    pressedHere_ = false;
    return;
  }
  // The press is handled before the release, so a tap that starts and ends within one frame still
  // counts. A press elsewhere clears the flag.
  if (pointer->wentDownThisFrame()) pressedHere_ = rect->contains(pointer->position());
  if (!pointer->wentUpThisFrame() || !pressedHere_) return;
  pressedHere_ = false;
  // Sliding off the text before letting go cancels the click.
  if (!rect->contains(pointer->position())) return;
  const TextLinkFinder* finder = world().findService<TextLinkFinder>();
  if (!finder) return;
  if (const std::optional<std::string> id = finder->findIntersectingLink(*text, pointer->position())) open(*this, *id);
}

}  // namespace qm
