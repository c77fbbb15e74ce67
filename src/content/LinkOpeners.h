#pragma once
// The fixed links of the interface: buttons and texts that open a web site, a mail
// address, or a link inside rich text. Each hands its URL to the device, which opens
// http, https and mailto URLs and refuses anything else. A link that cannot be opened is
// told on screen, in the pop-up.

#include "engine/Component.h"
#include "engine/Event.h"

#include <string>

namespace qm {

class Button;

// The pop-up's texts for a link that cannot be opened.
inline constexpr const char* kLinkFailedHeading = "Link unavailable";
inline constexpr const char* kLinkFailedBody = "This link cannot be opened: ";

// Hands url to the device for from; when the device refuses it or cannot start the program
// that opens it, the scene's pop-up says so. False then.
bool openLink(const Component& from, const std::string& url);

// Opens URL when the button on its own object is clicked.
class OpenWebsite : public Component {
 public:
  std::string URL;  // written by the category details

  void Open();
  void OpenCustomURL(const std::string& url);

 protected:
  void start() override;
  void onDestroy() override;

 private:
  Button* button_ = nullptr;
  ListenerId listener_ = 0;
};

class WebSite : public Component {
 public:
  std::string Web;  // setting

  // Opens Web; an empty one is not opened ("Wrong Web site").
  void OnClick();
};

class MailTo : public Component {
 public:
  std::string Mail;  // setting: the address

  // Opens a mail to Mail with the app's subject, already URL-encoded; an empty address
  // still opens the mail client with the subject.
  void OnClick();
};

class LinkClickOpener : public Component {
 public:
  std::string URL;  // setting

  void OpenByClick();
};

// A click (the primary pointer going down and up on the rich-text widget of its own
// object) opens the link under it; a click outside every link does nothing. Where the
// links are is asked of the TextLinkFinder that the text renderer provides.
class LinkOpener : public Component {
 protected:
  void update() override;

 private:
  bool pressedHere_ = false;
};

}  // namespace qm
