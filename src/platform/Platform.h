#pragma once
// The services that the system's components reach, gathered in one bundle. The app
// provides it to the World; a component reaches it with platformOf(*this).

#include "engine/Component.h"
#include "engine/World.h"

namespace qm {

class AudioPlayer;
class DebugLog;
class Device;
class Files;
class Gallery;
class HttpClient;
class PackageCache;
class Pictures;
class PreferenceStore;
class ScreenFrames;
class Share;
class TrackingEngine;
class VideoEncoder;
class VideoPlayer;
class WallClock;

struct Platform {
  DebugLog& log;
  HttpClient& http;
  PreferenceStore& preferences;
  Files& files;
  Pictures& pictures;
  Device& device;
  // The services below are absent (null) where a build or a test has none.
  TrackingEngine* tracking = nullptr;
  VideoPlayer* videoPlayer = nullptr;  // the external one, with alpha packing
  VideoPlayer* engineVideoPlayer = nullptr;
  AudioPlayer* audioPlayer = nullptr;
  PackageCache* packages = nullptr;
  Gallery* gallery = nullptr;
  Share* share = nullptr;
  ScreenFrames* screen = nullptr;  // the composed frames, where something composes them
  VideoEncoder* videoEncoder = nullptr;  // for screen recordings
  WallClock* wallClock = nullptr;  // null: the system's clock (see wallClockOf)
};

inline Platform& platformOf(const Component& c) { return c.world().service<Platform>(); }

}  // namespace qm
