# Writes INPUT's bytes as a C++ source defining the engine GUI's built-in
# font image, tessel::gui::kBuiltInFontImage, and its size. Run as
#   cmake -DINPUT=font.bmp -DOUTPUT=BuiltInFontImage.cpp -P EmbedImage.cmake
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
file(WRITE "${OUTPUT}.part"
     "// Written at build time from the image guifont draws; not edited by hand.\n"
     "#include \"tessel/gui/BuiltInFontImage.h\"\n\n"
     "namespace tessel::gui {\n\n"
     "const u8 kBuiltInFontImage[] = {\n${bytes}\n};\n"
     "const u32 kBuiltInFontImageSize = ${size};\n\n"
     "}  // namespace tessel::gui\n")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
