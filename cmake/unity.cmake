# Unity builds: the .cpp files of one folder are compiled together, a few at a time, so the
# headers they share are parsed once per batch instead of once per file, and a change
# recompiles only its own batch.
#
# CMake's own unity builds include each source by its absolute path, which makes every batch
# differ between two clones and defeats the compiler cache across them. The batches here
# include their sources by the path from the repository root (an include directory of every
# target), so a fresh clone compiles to the same cache entries as the developer's own tree.
#
# ZELTIM_UNITY=OFF compiles every file on its own (to find a file that misses an include).

option(ZELTIM_UNITY "Compile the sources of each folder together in batches" ON)
set(ZELTIM_UNITY_BATCH 8 CACHE STRING "Most .cpp files compiled together in one batch")

# Replaces the target's .cpp sources under the repository by batch files of at most
# ZELTIM_UNITY_BATCH sources of one folder each. A source that declares a Qt object class
# stays on its own: the moc output it includes belongs to that file alone.
#
# AREA <folder> [BATCH <n>] batches every source under that folder together, whatever its
# subfolder, at most n to a batch: a test program's many small folders of one or two files
# would otherwise each be a batch that parses the same headers again.
function(zeltim_unity target)
  if(NOT ZELTIM_UNITY)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 unity "" "AREA;BATCH" "")
  set(batch_size ${ZELTIM_UNITY_BATCH})
  if(unity_BATCH)
    set(batch_size ${unity_BATCH})
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(automoc ${target} AUTOMOC)
  set(folders)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
               OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${path}" NORMALIZE inside)
    if(NOT inside OR NOT path MATCHES "\\.cpp$")
      continue()
    endif()
    if(automoc)
      file(STRINGS "${path}" qt_object REGEX "Q_OBJECT|\\.moc\"")
      if(qt_object)
        continue()
      endif()
    endif()
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
    cmake_path(GET relative PARENT_PATH folder)
    if(unity_AREA)
      cmake_path(IS_PREFIX unity_AREA "${relative}" NORMALIZE in_area)
      if(in_area)
        set(folder "${unity_AREA}")
      endif()
    endif()
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT DEFINED files_${key})
      list(APPEND folders ${key})
      set(folder_${key} "${folder}")
    endif()
    list(APPEND files_${key} "${relative}")
    list(APPEND batched "${path}")
  endforeach()
  if(NOT batched)
    return()
  endif()
  set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)

  set(outputs)
  foreach(key IN LISTS folders)
    list(SORT files_${key})
    set(count 0)
    set(index 0)
    set(content "")
    list(LENGTH files_${key} total)
    foreach(relative IN LISTS files_${key})
      string(APPEND content "#include \"${relative}\"\n")
      math(EXPR count "${count} + 1")
      math(EXPR remaining "${total} - (${index} * ${batch_size} + ${count})")
      if(count EQUAL batch_size OR remaining EQUAL 0)
        set(output "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}/${key}_${index}.cpp")
        # Rewritten only when its list changes, so a new configure recompiles nothing.
        file(CONFIGURE OUTPUT "${output}" CONTENT "${content}" @ONLY)
        list(APPEND outputs "${output}")
        math(EXPR index "${index} + 1")
        set(count 0)
        set(content "")
      endif()
    endforeach()
  endforeach()
  target_sources(${target} PRIVATE ${outputs})
endfunction()
