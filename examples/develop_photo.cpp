// Develops a picture with a Develop settings text, as a host does.
//
//   develop_photo input.bmp settings output.bmp
//
// The input is an uncompressed 24-bit BMP. `settings` is a file that holds a settings text, or the text itself when it
// starts with "<"; an empty text develops with the defaults, which leave the picture as it is. The developed picture
// is written as a 24-bit BMP.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "bmp_file.h"
#include "develop/processor/apply_develop.h"

using namespace qor;
using examples::ReadBmp;
using examples::WriteBmp;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: develop_photo input.bmp settings output.bmp\n";
    return 2;
  }
  const DIBHandle picture = ReadBmp(argv[1]);
  if (!picture) {
    std::cerr << "cannot read " << argv[1] << " as an uncompressed 24-bit BMP\n";
    return 1;
  }
  std::string settings = argv[2];
  if (!settings.starts_with('<')) {
    std::ifstream file(argv[2], std::ios::binary);
    if (!file) {
      std::cerr << "cannot read the settings file " << argv[2] << "\n";
      return 1;
    }
    settings.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  DevelopRequest request;
  request.SettingsText = settings;
  request.EightBitOutput = true;
  const DIBHandle developed = ApplyDevelopProcessing(picture, request);
  if (!developed || developed->GetBitCount() != 24) {
    std::cerr << "the picture could not be developed with these settings\n";
    return 1;
  }
  if (!WriteBmp(argv[3], *developed)) {
    std::cerr << "cannot write " << argv[3] << "\n";
    return 1;
  }
  return 0;
}
