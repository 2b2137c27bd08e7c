# The release version, set once by project() in CMakeLists.txt, and what is
# derived from it:
#
#   PROJECT_VERSION        1.0.0    packages, file names, the tools' --version
#   VELMAR_VERSION         1.0      what hosts are told (the plug-in classes,
#                                   the Standalone, the Windows version strings):
#                                   the project version with a zero patch level
#                                   left off, so hosts keep seeing "1.0"
#   VELMAR_NUMERIC_VERSION 1,0,0,0  the Windows resource's fixed version
#
# The target velmar_version gives C++ code ReleaseVersion.h.

if(PROJECT_VERSION_PATCH EQUAL 0)
    set(VELMAR_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
else()
    set(VELMAR_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
endif()
set(VELMAR_NUMERIC_VERSION "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")

configure_file("${CMAKE_CURRENT_LIST_DIR}/ReleaseVersion.h.in"
    "${PROJECT_BINARY_DIR}/generated/version/ReleaseVersion.h" @ONLY)
add_library(velmar_version INTERFACE)
target_include_directories(velmar_version INTERFACE "${PROJECT_BINARY_DIR}/generated/version")
