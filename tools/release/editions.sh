# The six editions as the release names them, for the release scripts to
# source: edition, plug-in name and the space-free name of its program.
#
#   for edition in "${release_editions[@]}"; do
#       name=$(release_plugin_name "$edition"); program=$(release_program_name "$edition")
release_editions=(Master Gorm Vessa Lumo Krisp Mireth)

release_plugin_name() {
    case "$1" in
        Master) echo "Varno Tesselan Velmar Master" ;;
        *) echo "Varno Tesselan $1" ;;
    esac
}

# "Varno Tesselan Velmar Master" -> varno-tesselan-velmar-master
release_program_name() {
    release_plugin_name "$1" | tr '[:upper:] ' '[:lower:]-'
}

# What the edition holds, in a line (the manual's table).
release_edition_summary() {
    case "$1" in
        Master) echo "all five sections, input and output gain and a level limiter" ;;
        Gorm) echo "\"weight\": a saturated low end" ;;
        Mireth) echo "\"ignite\": level-dependent thickening with a high-frequency edge" ;;
        Vessa) echo "\"heat\": tape-like tanh saturation" ;;
        Lumo) echo "\"air\": saturated highs and presence" ;;
        Krisp) echo "\"punch\": a transient shaper" ;;
    esac
}

# The release version: the CMake project version, as the configured build
# folder records it.
release_version() {
    local cache="$1/CMakeCache.txt" version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$cache" 2> /dev/null)
    [ -n "$version" ] || { echo "no project version in $cache (configure the build first)" >&2; return 1; }
    echo "$version"
}
