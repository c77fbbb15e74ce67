#pragma once
// What the table loader asks of the components that take over from it. The subsystems
// that own those components sit above the catalogue, so the loader names only these
// seams; it finds the component that implements each one by type at start.

namespace qm {

class SceneObject;
class Slider;

// The tracker preloader.
class TrackerPreloader {
 public:
  virtual ~TrackerPreloader() = default;
  // Starts a preloading pass as a routine of the preloader, without waiting for it.
  virtual void StartPreloadContent() = 0;
  virtual void SetAmountDownloaded(int amount) = 0;
  virtual void PreloadWithoutPopups() = 0;
  virtual bool passRunning() const = 0;
};

// The owner of the connection panels.
class ConnectionPanels {
 public:
  virtual ~ConnectionPanels() = default;
  virtual SceneObject* NoInternetConnectionPanel() const = 0;
  virtual SceneObject* WorkWithoutInternetPanel() const = 0;
};

// The owner of the category panels.
class CategoryPanels {
 public:
  virtual ~CategoryPanels() = default;
  virtual SceneObject* DownloadPanelObject() const = 0;
  virtual SceneObject* LoaderPercentageSliderObject() const = 0;
};

}  // namespace qm
