/*
 * Turns each call into a shared HttpTransfer and a RuledRequest with its limits and refusal
 * settled, hands that to the derived client's enqueue, and returns a handle on the same transfer.
 */
#include "services/net/RuledHttpClient.h"

#include "platform/FileUrl.h"
#include "services/net/HttpRules.h"

#include <utility>

namespace qm {

HttpRequest RuledHttpClient::start(std::string url, HttpTarget target, std::string path, HttpOptions options) {
  auto transfer = std::make_shared<HttpTransfer>();
  transfer->url = std::move(url);
  transfer->target = target;
  transfer->filePath = std::move(path);

  RuledRequest r;
  r.transfer = transfer;
  const std::uint64_t targetMax = target == HttpTarget::Memory    ? settings_.maxMemoryBytes
                                  : target == HttpTarget::Picture ? settings_.maxPictureBytes
                                                                  : settings_.maxFileBytes;
  // Zero counts as unset, so an option cannot switch a limit off.
  r.maxBytes = options.maxBytes > 0 ? options.maxBytes : targetMax;
  r.connectTimeout = options.connectTimeout > 0 ? options.connectTimeout : settings_.connectTimeout;
  r.stallTimeout = options.stallTimeout > 0 ? options.stallTimeout : settings_.stallTimeout;
  r.allowFileUrl = options.allowFileUrl;
  r.refusal = refusalOfUrl(transfer->url, options.allowFileUrl);
  // Depends on refusal being set first: a refused file URL is never marked local.
  r.local = r.refusal.empty() && urlScheme(transfer->url) == "file";
  enqueue(std::move(r));
  return HttpRequest(std::move(transfer));
}

}  // namespace qm
