/*
 * Decodes a sound clip from encoded bytes held in memory, which libsndfile reaches through
 * callbacks sharing one offset. open() moves the bytes into a Stream, starts the reader and checks
 * the announced format before it builds a SoundClip. From then on read() moves the decoder
 * forward, and rewind() seeks back or starts a new reader over the same bytes.
 */
#include "desktop/media/SoundClip.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace qm {

// The encoded bytes and libsndfile's reader over them, through its virtual I/O.
struct SoundClip::Stream {
  std::string bytes;
  // Where libsndfile's next read begins; seek() and read() keep it between 0 and bytes.size().
  sf_count_t offset = 0;
  SF_INFO info{};
  SNDFILE* file = nullptr;

  ~Stream() { close(); }

  void close() {
    if (file) sf_close(file);
    file = nullptr;
  }

  // Opens the reader at the first byte; the reason when libsndfile refuses the bytes.
  bool reopen(std::string& error) {
    close();
    offset = 0;
    info = SF_INFO{};
    // The reader keeps this as its user data, so the Stream must not move while file is open.
    file = sf_open_virtual(&io(), SFM_READ, &info, this);
    if (!file) {
      error = sf_strerror(nullptr);
      return false;
    }
    return true;
  }

  static SF_VIRTUAL_IO& io() {
    static SF_VIRTUAL_IO io{&length, &seek, &read, &write, &tell};
    return io;
  }
  static Stream& of(void* user) { return *static_cast<Stream*>(user); }
  static sf_count_t length(void* user) { return static_cast<sf_count_t>(of(user).bytes.size()); }
  static sf_count_t tell(void* user) { return of(user).offset; }
  static sf_count_t seek(sf_count_t offset, int whence, void* user) {
    Stream& s = of(user);
    const sf_count_t size = static_cast<sf_count_t>(s.bytes.size());
    // With 100 bytes, SEEK_END and -10 give 90, while SEEK_SET and 150 stop at 100; a negative
    // target fails and leaves the offset alone.
    sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? s.offset + offset : size + offset;
    if (to < 0) return -1;
    s.offset = std::min(to, size);
    return s.offset;
  }
  static sf_count_t read(void* ptr, sf_count_t count, void* user) {
    Stream& s = of(user);
    const sf_count_t left = static_cast<sf_count_t>(s.bytes.size()) - s.offset;
    // At offset 96 of 100, a request for 10 bytes gets 4, and the next gets 0.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, left));
    if (n > 0) std::memcpy(ptr, s.bytes.data() + s.offset, static_cast<std::size_t>(n));
    s.offset += n;
    return n;
  }
  static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
};

Result<std::unique_ptr<SoundClip>> SoundClip::open(std::string bytes) {
  if (bytes.empty()) return Error{"the clip is empty"};
  auto stream = std::make_unique<Stream>();
  stream->bytes = std::move(bytes);
  std::string error;
  if (!stream->reopen(error)) return Error{"not a clip that can be decoded: " + error};
  const SF_INFO& info = stream->info;
  if (info.channels < 1 || info.samplerate < 1)
    return Error{"the clip announces " + std::to_string(info.channels) + " channels at " +
                 std::to_string(info.samplerate) + " Hz"};
  return std::unique_ptr<SoundClip>(new SoundClip(std::move(stream)));
}

SoundClip::SoundClip(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}
// Defined here because unique_ptr needs the complete Stream to delete it.
SoundClip::~SoundClip() = default;

int SoundClip::channels() const { return stream_->info.channels; }
int SoundClip::sampleRate() const { return stream_->info.samplerate; }
std::int64_t SoundClip::frames() const { return stream_->info.frames; }

std::int64_t SoundClip::read(float* out, std::int64_t frames) {
  // After a failed rewind() there is no reader, which looks like the end of the clip. out needs
  // frames * channels() floats: 2048 for 1024 stereo frames.
  if (!stream_->file || frames <= 0) return 0;
  return sf_readf_float(stream_->file, out, frames);
}

bool SoundClip::rewind(std::string& error) {
  if (stream_->file && sf_seek(stream_->file, 0, SEEK_SET) == 0) return true;
  // Some streams cannot seek; reading them again from the first byte always goes back.
  return stream_->reopen(error);
}

}  // namespace qm
