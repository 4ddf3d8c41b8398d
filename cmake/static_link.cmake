# Static or dynamic linking of the zelkin executable.
