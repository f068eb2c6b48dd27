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
find_package(PNG REQUIRED)
target_link_libraries(CorvidEngine PUBLIC PkgConfig::EGL PkgConfig::GLESV2 PNG::PNG)
