/*
 * Each update turns a pointer press into at most one link: the press is first checked against the
 * UI, then cast as a ray, and a hit calls OpenLink. The URL is read from the peer's dataList at
 * that moment, so a description filled long after start is the one that counts.
 */
#include "content/ClickObjectToOpenURL.h"

#include "content/LinkOpeners.h"
#include "content/parseData.h"
#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/Pointer.h"
#include "engine/Raycast.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/EventSystem.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/Platform.h"

namespace qm {

void ClickObjectToOpenURL::start() {
  if (!parseData) parseData = world().find<::qm::parseData>(true);
}

void ClickObjectToOpenURL::update() {
  const Pointer* pointer = world().findService<Pointer>();
  touched = pointer && pointer->wentDownThisFrame();
  if (!touched) return;
  DebugLog& log = platformOf(*this).log;
  // A button over a model must not open the model's link as well.
  if (const EventSystem* ui = world().find<EventSystem>(); ui && ui->isPointerOverUI(fingerID)) {
    log.write("UI Touched. Ignore." + ui->object().tag());
    return;
  }
  const Camera* camera = mainCamera(world());
  if (!camera) return;
  const std::optional<RaycastHit> hit = raycast(world(), camera->screenPointToRay(pointer->position()));
  if (!hit) return;
  log.write(hit->collider->object().name() + " clicked ");
  OpenLink();
}

void ClickObjectToOpenURL::OpenLink() {
  // Without the peer the link counts as empty; an empty link is still logged, which shows that the
  // tap arrived, but nothing is opened.
  const std::string link = parseData ? parseData->dataList.link : std::string();
  Platform& p = platformOf(*this);
  p.log.write("parseData dataList link: " + link);
  if (!link.empty()) openLink(*this, link);
}

}  // namespace qm
