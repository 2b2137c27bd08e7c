# Sourced by the command-line tests: runs a tool with only a little room for
# the files it writes, as on a full disk.
#
#   little_room FOLDER KB   makes FOLDER hold at most KB kilobytes: a tmpfs of
#                           that size where this user may mount one (root),
#                           else an ordinary folder, and the tool then runs
#                           under a file-size limit of KB (writes past it fail
#                           the same way: cut short, then with an error)
#   "${little_room_prefix[@]}" TOOL ARGS...
#                           runs the tool with that limit where it is needed
#   free_little_room        unmounts the tmpfs, if any

little_room_mounted=""
little_room_prefix=()

little_room() {
    mkdir -p "$1"
    if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o "size=${2}k" tmpfs "$1" 2> /dev/null; then
        little_room_mounted="$1"
        little_room_prefix=()
    else
        little_room_prefix=(bash -c 'ulimit -f "$0"; exec "$@"' "$2")
    fi
}

free_little_room() {
    [ -z "$little_room_mounted" ] || umount "$little_room_mounted"
    little_room_mounted=""
}
