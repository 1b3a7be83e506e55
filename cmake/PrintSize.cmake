# cmake -DFILE=path -P PrintSize.cmake: prints the file's size in bytes.
file(SIZE "${FILE}" size)
get_filename_component(name "${FILE}" NAME)
message("${name}: ${size} bytes")
