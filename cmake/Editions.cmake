# One plug-in target per edition: the same shell, signal chain and editor,
# built with a different edition index, name, plug-in code and LV2 URI.
#
#   edition   index  plug-in code  product name
#   Master     -1    VTms          Varno Tesselan Velmar Master
#   Gorm        0    VTgm          Varno Tesselan Gorm
#   Vessa       1    VTvs          Varno Tesselan Vessa
#   Lumo        2    VTlm          Varno Tesselan Lumo
#   Krisp       3    VTkr          Varno Tesselan Krisp
#   Mireth      4    VTmr          Varno Tesselan Mireth

set(VELMAR_MANUFACTURER "Varno")
set(VELMAR_MANUFACTURER_CODE "Vrno")
# The VST3 SDK puts this text into every class's info record.
set(VELMAR_VST3_SDK_STRING "VST 3.8.0")

set(VELMAR_EDITION_Master_INDEX -1)
set(VELMAR_EDITION_Master_CODE VTms)
set(VELMAR_EDITION_Master_NAME "Varno Tesselan Velmar Master")
set(VELMAR_EDITION_Gorm_INDEX 0)
set(VELMAR_EDITION_Gorm_CODE VTgm)
set(VELMAR_EDITION_Vessa_INDEX 1)
set(VELMAR_EDITION_Vessa_CODE VTvs)
set(VELMAR_EDITION_Lumo_INDEX 2)
set(VELMAR_EDITION_Lumo_CODE VTlm)
set(VELMAR_EDITION_Krisp_INDEX 3)
set(VELMAR_EDITION_Krisp_CODE VTkr)
set(VELMAR_EDITION_Mireth_INDEX 4)
set(VELMAR_EDITION_Mireth_CODE VTmr)

# Windows gets the VST3 module alone, with a version resource.
if(WIN32)
    set(VELMAR_FORMATS VST3)
    enable_language(RC)
else()
    set(VELMAR_FORMATS VST3 LV2 Standalone)
endif()

function(velmar_add_edition edition)
    set(index ${VELMAR_EDITION_${edition}_INDEX})
    set(code ${VELMAR_EDITION_${edition}_CODE})
    set(name "${VELMAR_EDITION_${edition}_NAME}")
    if(name STREQUAL "")
        set(name "Varno Tesselan ${edition}")
    endif()
    string(TOLOWER "${edition}" lower)
    set(lv2uri "https://varno.audio/plugins/tesselan-${lower}")
    set(target Velmar${edition})

    juce_add_plugin(${target}
        PRODUCT_NAME "${name}"
        PLUGIN_NAME "${name}"
        DESCRIPTION "${name}"
        COMPANY_NAME "${VELMAR_MANUFACTURER}"
        COMPANY_WEBSITE ""
        COMPANY_EMAIL ""
        PLUGIN_MANUFACTURER_CODE ${VELMAR_MANUFACTURER_CODE}
        PLUGIN_CODE ${code}
        VERSION ${VELMAR_VERSION}
        FORMATS ${VELMAR_FORMATS}
        VST3_CATEGORIES Fx
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        COPY_PLUGIN_AFTER_BUILD FALSE
        LV2URI "${lv2uri}"
        BUNDLE_ID "audio.varno.tesselan.${lower}")

    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/source/shell/PluginEntry.cpp")
    target_compile_definitions(${target}
        PUBLIC
            VELMAR_EDITION_INDEX=${index}
            # Debian's JUCE ignores the LV2URI above; the wrapper reads this macro.
            JucePlugin_LV2URI="${lv2uri}"
            kVstVersionString="${VELMAR_VST3_SDK_STRING}"
            # Windows-only values, used by the framework's wrapper there.
            JucePlugin_Vst3ComponentFlags=0)
    target_link_libraries(${target} PUBLIC velmar_plugin_core)

    set_property(GLOBAL APPEND PROPERTY VELMAR_EDITION_TARGETS ${target})
    if(WIN32)
        velmar_add_version_resource(${target}_VST3 "${name}")
        return()
    endif()
    # A module exports its entry points only. With every framework symbol
    # exported, the dynamic loader binds the function-local statics of two
    # of our modules in one process (say the VST3 and the LV2 edition in one
    # host) to a single copy, and the second module crashes while loading.
    foreach(format VST3 LV2)
        target_link_options(${target}_${format} PRIVATE "LINKER:--exclude-libs,ALL")
    endforeach()

    # Bundles go where Linux hosts look for them: <prefix>/.vst3 and
    # <prefix>/.lv2, the prefix being the home folder unless one is chosen.
    set(products "${CMAKE_CURRENT_BINARY_DIR}/${target}_artefacts/$<CONFIG>")
    install(DIRECTORY "${products}/VST3/${name}.vst3" DESTINATION .vst3 USE_SOURCE_PERMISSIONS)
    install(DIRECTORY "${products}/LV2/${name}.lv2" DESTINATION .lv2 USE_SOURCE_PERMISSIONS)
    install(PROGRAMS "${products}/Standalone/${name}" DESTINATION bin)
endfunction()

# The Windows version resource of a module: company, product name and version.
function(velmar_add_version_resource target name)
    set(VELMAR_RC_NAME "${name}")
    set(VELMAR_RC_NUMERIC_VERSION "${VELMAR_NUMERIC_VERSION}")
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
endfunction()
