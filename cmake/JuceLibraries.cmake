# The JUCE modules compiled once, as a few static libraries layered like the
# modules themselves, and shared by every plug-in edition, tool and test.
#
#   velmar_juce_audio    core, audio basics, audio formats, dsp      (no GUI)
#   velmar_juce_gui      events, data structures, graphics, GUI      (+ audio)
#   velmar_juce_plugin   audio processors, devices, utils, for plug-ins
#   velmar_juce_hosting  the same three with VST3 and LV2 hosting on (tools, tests)
#
# JUCE's own module targets add every module's sources to each target that
# links them; these libraries take the module sources directly instead, so each
# module is compiled exactly once per flavour.

set(VELMAR_ALL_JUCE_MODULES
    juce_core juce_audio_basics juce_audio_formats juce_dsp
    juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_processors juce_audio_devices juce_audio_utils)

# Settings every translation unit that sees JUCE headers must agree on.
set(VELMAR_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:DEBUG>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>
    $<$<PLATFORM_ID:Linux>:LINUX=1>
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
foreach(module IN LISTS VELMAR_ALL_JUCE_MODULES)
    list(APPEND VELMAR_JUCE_DEFINITIONS JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

function(velmar_add_juce_library target)
    cmake_parse_arguments(ARG "" "" "MODULES;DEPENDS;DEFINITIONS" ${ARGN})
    add_library(${target} STATIC)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_features(${target} PUBLIC cxx_std_17)
    target_include_directories(${target} SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
    target_compile_definitions(${target} PUBLIC ${VELMAR_JUCE_DEFINITIONS} ${ARG_DEFINITIONS})
    target_compile_options(${target} PRIVATE -w)
    foreach(module IN LISTS ARG_MODULES)
        get_target_property(sources ${module} INTERFACE_JUCE_MODULE_SOURCES)
        target_sources(${target} PRIVATE ${sources})
        # Keep the module's system libraries, leave its JUCE module
        # dependencies out (they live in the layers below).
        get_target_property(links ${module} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links)
            if(link MATCHES "^juce_(core|events|data_structures|graphics|gui_basics|gui_extra|audio_basics|audio_formats|audio_processors|audio_devices|audio_utils|dsp)$")
                continue()
            elseif(link MATCHES "^juce_(vst3|lilv|ara)_headers$")
                target_include_directories(${target} SYSTEM PUBLIC
                    $<TARGET_PROPERTY:${link},INTERFACE_INCLUDE_DIRECTORIES>)
                target_compile_definitions(${target} PUBLIC
                    $<TARGET_PROPERTY:${link},INTERFACE_COMPILE_DEFINITIONS>)
            else()
                target_link_libraries(${target} PUBLIC ${link})
            endif()
        endforeach()
    endforeach()
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
endfunction()

# Debian's JUCE is de-bundled: the codecs and image libraries come from the
# system. The Windows modules need no audio file codecs; their PNG, JPEG and
# zlib are static MinGW builds (tools/build-windows.sh makes them).
if(WIN32)
    list(APPEND VELMAR_JUCE_DEFINITIONS JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    find_package(ZLIB REQUIRED)
    set(VELMAR_SYSTEM_LIBRARIES PNG::PNG JPEG::JPEG ZLIB::ZLIB)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VELMAR_CODECS REQUIRED IMPORTED_TARGET flac vorbisfile vorbisenc vorbis ogg)
    pkg_check_modules(VELMAR_IMAGES REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
    set(VELMAR_SYSTEM_LIBRARIES PkgConfig::VELMAR_CODECS PkgConfig::VELMAR_IMAGES)
endif()

velmar_add_juce_library(velmar_juce_audio
    MODULES juce_core juce_audio_basics juce_audio_formats juce_dsp
    DEPENDS ${VELMAR_SYSTEM_LIBRARIES})

velmar_add_juce_library(velmar_juce_gui
    MODULES juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    DEPENDS velmar_juce_audio)

velmar_add_juce_library(velmar_juce_plugin
    MODULES juce_audio_processors juce_audio_devices juce_audio_utils
    DEPENDS velmar_juce_gui
    DEFINITIONS JUCE_PLUGINHOST_VST3=0 JUCE_PLUGINHOST_LV2=0)

# Plug-in hosting serves the Linux tools and tests only.
if(NOT WIN32)
    velmar_add_juce_library(velmar_juce_hosting
        MODULES juce_audio_processors juce_audio_devices juce_audio_utils
        DEPENDS velmar_juce_gui
        DEFINITIONS JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)
endif()
