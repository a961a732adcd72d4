# Windows (MinGW): Debian's JUCE has no bundled image libraries, so the PNG and JPEG
# loaders take the static MinGW libpng, libjpeg and zlib that scripts/setup-windows.sh
# provides. JUCE adds the version resource to the standalone only; the VST3 gets the
# same one. The standalone's icon comes in a resource script of its own: JUCE's ICON_BIG
# would also give the VST3 bundle a folder icon whose post-build step runs Windows'
# attrib, which a cross-build does not have.
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
add_library(zg_mingw_image_libs INTERFACE)
target_compile_definitions(zg_mingw_image_libs INTERFACE JUCE_INCLUDE_PNGLIB_CODE=0 JUCE_INCLUDE_JPEGLIB_CODE=0)
target_link_libraries(zg_mingw_image_libs INTERFACE PNG::PNG JPEG::JPEG ZLIB::ZLIB)
target_link_libraries(ZelvoGrusk2Pro PUBLIC zg_mingw_image_libs)
get_target_property(ZG_JUCE_GENERATED ZelvoGrusk2Pro JUCE_GENERATED_SOURCES_DIRECTORY)
target_sources(ZelvoGrusk2Pro_VST3 PRIVATE "${ZG_JUCE_GENERATED}/resources.rc")

set(ZG_WINDOWS_ICON "${CMAKE_BINARY_DIR}/windows/icon.ico")
get_target_property(ZG_JUCEAIDE juce::juceaide IMPORTED_LOCATION)
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/windows")
execute_process(COMMAND "${ZG_JUCEAIDE}" winicon "${ZG_WINDOWS_ICON}" "${CMAKE_CURRENT_SOURCE_DIR}/packaging/icon.png"
    RESULT_VARIABLE ZG_ICON_RESULT OUTPUT_VARIABLE ZG_ICON_OUTPUT ERROR_VARIABLE ZG_ICON_OUTPUT)
if(NOT ZG_ICON_RESULT EQUAL 0)
    message(FATAL_ERROR "juceaide could not make the Windows icon: ${ZG_ICON_OUTPUT}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/packaging/icon.png")
file(WRITE "${CMAKE_BINARY_DIR}/windows/icon.rc" "IDI_ICON1 ICON DISCARDABLE \"${ZG_WINDOWS_ICON}\"\n")
target_sources(ZelvoGrusk2Pro_Standalone PRIVATE "${CMAKE_BINARY_DIR}/windows/icon.rc")
