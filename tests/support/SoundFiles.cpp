/*
 * Encodes a Tone to the bytes of an audio file without touching the disk. encodeTone fills
 * interleaved float samples from Tone::sample and hands them to libsndfile, which writes through
 * the static callbacks of Buffer. The Buffer is the user pointer of those callbacks, so it has to
 * live until sf_close returns.
 */
#include "support/SoundFiles.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace qm::test {
namespace {

// A growing file in memory, for libsndfile's virtual I/O.
struct Buffer {
  std::string bytes;
  sf_count_t offset = 0;

  static Buffer& of(void* user) { return *static_cast<Buffer*>(user); }
  static sf_count_t length(void* user) { return static_cast<sf_count_t>(of(user).bytes.size()); }
  static sf_count_t tell(void* user) { return of(user).offset; }
  // A target before the start gives -1 and leaves the offset alone. A target past the end is
  // accepted, and a later write fills the gap with zero bytes.
  static sf_count_t seek(sf_count_t offset, int whence, void* user) {
    Buffer& b = of(user);
    const sf_count_t to = whence == SEEK_SET   ? offset
                          : whence == SEEK_CUR ? b.offset + offset
                                               : static_cast<sf_count_t>(b.bytes.size()) + offset;
    if (to < 0) return -1;
    b.offset = to;
    return to;
  }
  static sf_count_t read(void* ptr, sf_count_t count, void* user) {
    Buffer& b = of(user);
    // The offset may lie past the end after a seek; the clamp turns that into a read of 0 bytes.
    const sf_count_t left = std::max<sf_count_t>(0, static_cast<sf_count_t>(b.bytes.size()) - b.offset);
    const sf_count_t n = std::min(count, left);
    if (n > 0) std::memcpy(ptr, b.bytes.data() + b.offset, static_cast<std::size_t>(n));
    b.offset += n;
    return n;
  }
  static sf_count_t write(const void* ptr, sf_count_t count, void* user) {
    Buffer& b = of(user);
    const auto end = static_cast<std::size_t>(b.offset + count);
    // Grows only when the write passes the end, so a header can be rewritten in place: 4 bytes at
    // offset 4 of 100 leave the size at 100.
    if (b.bytes.size() < end) b.bytes.resize(end);
    std::memcpy(b.bytes.data() + b.offset, ptr, static_cast<std::size_t>(count));
    b.offset += count;
    return count;
  }
};

int formatOf(SoundFormat f) {
  switch (f) {
    case SoundFormat::Wav: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case SoundFormat::Flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case SoundFormat::OggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case SoundFormat::Mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  }
  return 0;
}

}  // namespace

float Tone::sample(std::int64_t frame) const {
  // The product is a double from its first factor, so the division keeps its fraction. With the
  // defaults, frame 5 is 0.275 of a cycle and gives about 0.494.
  return static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * frame / sampleRate));
}

std::string encodeTone(const Tone& tone) {
  SF_VIRTUAL_IO io{&Buffer::length, &Buffer::seek, &Buffer::read, &Buffer::write, &Buffer::tell};
  Buffer buffer;
  SF_INFO info{};
  info.samplerate = tone.sampleRate;
  info.channels = tone.channels;
  info.format = formatOf(tone.format);
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &buffer);
  if (!file) {
    ADD_FAILURE() << "libsndfile cannot write the tone: " << sf_strerror(nullptr);
    return {};
  }
  // Interleaved: the samples of frame i start at i * channels, and each channel gets the same
  // value.
  std::vector<float> samples(static_cast<std::size_t>(tone.frames() * tone.channels));
  for (std::int64_t i = 0; i < tone.frames(); ++i)
    std::fill_n(samples.begin() + i * tone.channels, tone.channels, tone.sample(i));
  const sf_count_t written = sf_writef_float(file, samples.data(), tone.frames());
  // Closing lets the encoder write its last data and finish the header, so the bytes are complete
  // only after this.
  sf_close(file);
  if (written != tone.frames()) {
    ADD_FAILURE() << "libsndfile wrote " << written << " of " << tone.frames() << " frames";
    return {};
  }
  return std::move(buffer.bytes);
}

}  // namespace qm::test
