// The input is a file: the tinted copy in each mode and the grey image reader must neither read
// nor write outside their buffers, and must end.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sensorport/sensorport.h"

namespace {

struct Files {
  Files() {
    char dir[] = "/tmp/sensorport-bmp-fuzz-XXXXXX";
    if (mkdtemp(dir)) base = dir;
    in = base + "/in.bmp";
    out = base + "/out.bmp";
  }
  ~Files() {
    ::unlink(in.c_str());
    ::unlink(out.c_str());
    ::rmdir(base.c_str());
  }
  std::string base, in, out;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Files files;
  if (size > 200000) return 0;
  std::FILE* f = std::fopen(files.in.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (int mode = 0; mode < 3; ++mode) {
    const int rc = SPXColorBMP(files.out.c_str(), files.in.c_str(), mode);
    if (rc < 0 || rc > 5) __builtin_trap();
  }
  std::vector<unsigned char> image(SPX_IMAGE_BYTES);
  int length = 0;
  const int rc = SPXGetImgDataFromBMP(0, files.in.c_str(), image.data(), &length);
  if (rc == 0 && (length != SPX_IMAGE_BYTES || size < 1078 + SPX_IMAGE_BYTES)) __builtin_trap();
  if (rc == 0) {
    SPXImgQuality(image.data());
    std::vector<unsigned char> bmp(1078 + SPX_IMAGE_BYTES);
    int n = SPX_IMAGE_BYTES;
    SPXFingerData2BMPData(image.data(), bmp.data(), &n);
  }
  return 0;
}
