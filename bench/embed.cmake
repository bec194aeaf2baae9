# cmake -DINPUT=file -DOUTPUT=header -P embed.cmake: the file's bytes as the
# C array floorPng.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "static const unsigned char floorPng[] = {${bytes}};\n")
