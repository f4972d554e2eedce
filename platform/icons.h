// Icons of files (ExtractIconEx). Programs here carry no icon resources, so the icons of a file
// are image files beside it:
//   - a file that is itself an image (.ico, .png, .bmp, .xpm, .jpg, .svg) holds one icon: itself;
//   - any other file F holds the icons "F.ico" (index 0), "F.1.ico" (index 1), "F.2.ico", ...
//     as far as they exist without a gap ("C:\App\app.exe" -> "C:\App\app.exe.ico").
// Paths are Windows paths (UTF-8); the icon files returned are Linux paths. No Qt here: the
// caller reads the image.
#pragma once

#include <string>

namespace platform {

// ExtractIconEx(file, -1, ...): the number of icons the file holds; 0 when it holds none or
// does not exist.
int iconCount(const std::string& windowsPath);
// The Linux path of icon index of the file; "" when there is no such icon.
std::string iconFile(const std::string& windowsPath, int index);

}  // namespace platform
