// Common ground of the layer tests: a fake system under the built-in layer (no drives unless a
// test adds some), the scriptable ASPI library, and no layer left behind.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "aspi_stub.h"
#include "fake_passthrough.h"
#include "zenloASPI.h"
#include "zenloSPTI.h"

inline const std::string kStubPath = ORVENNA_FIXTURE_DIR "/aspi_stub.so";
inline const std::string kIncompleteStubPath = ORVENNA_FIXTURE_DIR "/aspi_stub_incomplete.so";

class LayerTest : public testing::Test {
 protected:
  void SetUp() override { zenloSPTI::SetSysCalls(&sys); }
  void TearDown() override {
    zenloASPI::CloseASPILayer();
    zenloSPTI::SetSysCalls(nullptr);
    zenloSPTI::SetCloseAfterCommand(true);
  }

  // A function of a library the layer has loaded (the stub unless told).
  template <typename Fn>
  static Fn LoadedFunction(const std::string& path, const char* name) {
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(lib, nullptr) << path << " not loaded";
    Fn fn = lib ? reinterpret_cast<Fn>(dlsym(lib, name)) : nullptr;
    if (lib) dlclose(lib);
    return fn;
  }
  static void ConfigureStub(const AspiStubConfig& c) {
    LoadedFunction<AspiStubConfigureFn>(kStubPath, "aspi_stub_configure")(&c);
  }
  static int StubRequests(SRB_ExecSCSICmd* last = nullptr) {
    return LoadedFunction<AspiStubRequestsFn>(kStubPath, "aspi_stub_requests")(last);
  }

  FakePassThrough sys;
};
