# Libraries the engine links. Packages come from Tools/packages.txt.
pkg_check_modules(MONO REQUIRED IMPORTED_TARGET mono-2)
target_link_libraries(CorvidEngine PUBLIC PkgConfig::MONO)

find_package(ZLIB REQUIRED)
target_link_libraries(CorvidEngine PUBLIC ZLIB::ZLIB)

# UUIDs for cache folder names.
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
target_link_libraries(CorvidEngine PUBLIC PkgConfig::UUID)
