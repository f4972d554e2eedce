// The shared library exports the link's C functions by their names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SensorportLibrary, ExportsTheLinkFunctions) {
  std::string path = std::string(TESSALY_LIB_DIR) + "/libsensorport.so";
  void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  for (const char* name : {"SPXGetUSBDevNum", "SPXGetUDiskNum", "SPXOpenDeviceEx", "SPXCloseDeviceEx", "KTSetPackSize",
                           "SPXAutoOpen", "SPXSetCharLen", "SPXGetCharLen", "SPXVfyPwd", "TestMsg"})
    EXPECT_NE(::dlsym(lib, name), nullptr) << name;
  // Internal operations stay inside.
  EXPECT_EQ(::dlsym(lib, "_ZN10sensorport10SendPacketEPNS_10DeviceLinkEjPKhi"), nullptr);
  using GetCharLen = int (*)(int*);
  auto get = reinterpret_cast<GetCharLen>(::dlsym(lib, "SPXGetCharLen"));
  ASSERT_NE(get, nullptr);
  int n = 0;
  EXPECT_EQ(get(&n), 0);
  EXPECT_EQ(n, 512);
  ::dlclose(lib);
}

}  // namespace
