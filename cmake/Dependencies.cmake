# System libraries, all from Debian packages installed by setup.sh.
find_package(PkgConfig REQUIRED)
find_package(absl REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
find_package(simdjson REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
# PNG for the card art cache (logic, so also without the window) and the frame capture.
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
# D-Bus for the file chooser portal (logic tests use it too) and the session-bus queries.
pkg_check_modules(DBUS REQUIRED IMPORTED_TARGET dbus-1)
# Ed25519 signatures and SHA-256 of mirkle's own release archives.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# Release archives unpacked in process, from the bytes that were verified.
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)

if(MIRKLE_BUILD_GUI)
  find_package(benchmark REQUIRED)
  find_package(OpenGL REQUIRED)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)

  # Debian ships Dear ImGui 1.86 as a static library with the SDL2, OpenGL3 and FreeType parts.
  find_library(IMGUI_LIBRARY imgui REQUIRED)
  add_library(imgui::imgui STATIC IMPORTED GLOBAL)
  set_target_properties(imgui::imgui PROPERTIES IMPORTED_LOCATION ${IMGUI_LIBRARY})
  target_include_directories(imgui::imgui SYSTEM INTERFACE /usr/include/imgui
                                                           /usr/include/imgui/backends)
  find_library(STB_LIBRARY stb REQUIRED)
  target_link_libraries(imgui::imgui INTERFACE ${STB_LIBRARY} PkgConfig::SDL2 PkgConfig::FREETYPE OpenGL::GL
                                               ${CMAKE_DL_LIBS})
endif()
