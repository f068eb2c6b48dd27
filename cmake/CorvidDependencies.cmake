# Libraries the engine links. Packages come from Tools/packages.txt.
pkg_check_modules(MONO REQUIRED IMPORTED_TARGET mono-2)
target_link_libraries(CorvidEngine PUBLIC PkgConfig::MONO)

find_package(ZLIB REQUIRED)
target_link_libraries(CorvidEngine PUBLIC ZLIB::ZLIB)

# UUIDs for cache folder names.
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
target_link_libraries(CorvidEngine PUBLIC PkgConfig::UUID)

# GL ES 1.1 and 2.0 through EGL on Mesa; PNG for captured frames.
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
# The fixed-function entry points of the ES 1.1 device.
pkg_check_modules(GLESV1_CM REQUIRED IMPORTED_TARGET glesv1_cm)
find_package(PNG REQUIRED)
target_link_libraries(CorvidEngine PUBLIC PkgConfig::EGL PkgConfig::GLESV2 PkgConfig::GLESV1_CM PNG::PNG)

# The LZMA SDK ships its decoder as source: web archives are decoded with it.
set(CORVID_LZMA_SDK /usr/include/lzma)
if(NOT EXISTS ${CORVID_LZMA_SDK}/LzmaDec.c)
  message(FATAL_ERROR "LzmaDec.c not found in ${CORVID_LZMA_SDK}: install lzma-dev")
endif()
target_sources(CorvidEngine PRIVATE ${CORVID_LZMA_SDK}/LzmaDec.c)
set_source_files_properties(${CORVID_LZMA_SDK}/LzmaDec.c PROPERTIES COMPILE_OPTIONS "-w")

# Web requests; SHA-1 for the download cache's entry names.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
find_package(OpenSSL REQUIRED)
target_link_libraries(CorvidEngine PUBLIC PkgConfig::CURL OpenSSL::Crypto)

# JPEG decoding of downloaded images.
find_package(JPEG REQUIRED)
target_link_libraries(CorvidEngine PUBLIC JPEG::JPEG)

# The networking kit runs over ENet.
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
target_link_libraries(CorvidEngine PUBLIC PkgConfig::ENET)

# The audio kit's WAV writer and WAV/AIFF decoder; its MPEG decoder.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
target_link_libraries(CorvidEngine PUBLIC PkgConfig::SNDFILE PkgConfig::MPG123)

# The physics kit runs on Bullet's single-precision libraries. Through pkg-config: the
# package's CMake config names an inverse-dynamics library it does not ship.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
target_link_libraries(CorvidEngine PUBLIC PkgConfig::BULLET)

# The windowed host: a window, its GL ES context through EGL, its events and sound.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(CorvidEngine PUBLIC PkgConfig::SDL2)
