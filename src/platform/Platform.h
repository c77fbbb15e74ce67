#pragma once
// The services that the system's components reach, gathered in one bundle. The app
// provides it to the World; a component reaches it with platformOf(*this).

#include "engine/Component.h"
#include "engine/World.h"

namespace qm {

class DebugLog;
class Device;
class Files;
class HttpClient;
class Pictures;
class PreferenceStore;
class TrackingEngine;

struct Platform {
  DebugLog& log;
  HttpClient& http;
  PreferenceStore& preferences;
  Files& files;
  Pictures& pictures;
  Device& device;
  TrackingEngine* tracking = nullptr;  // absent where no camera is used
};

inline Platform& platformOf(const Component& c) { return c.world().service<Platform>(); }

}  // namespace qm
