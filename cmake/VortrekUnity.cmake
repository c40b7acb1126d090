# Unity (jumbo) builds: a target's sources are compiled a batch at a time, each batch as one
# translation unit, so the headers they share are parsed once per batch instead of once per
# file. Files are batched so that no two in one batch declare the same name at file scope:
# each file's own helpers (names in an anonymous namespace, file-static functions and
# constants, macros) would otherwise meet in one translation unit and clash or, worse, an
# overload from another file would quietly win. A file that opens a namespace with a
# using-directive at file scope goes last in its batch, and no batch has two, so the
# directive reaches no other file's code.
#
# The scan reads every line that starts in the first column (the code is written with
# namespaces unindented) and takes the name it declares: a type, an alias, a macro, or the
# unqualified name before the first "(", "=", "[", "{" or ";". It over-counts (a function
# defined in a named namespace counts too), which costs nothing but a little batching. A
# using-declaration ("using harness::RaceHarness;") names an entity declared elsewhere: files
# that bring in the same one may share a batch (the declaration may be repeated at namespace
# scope), but not with a file that declares or brings in another of that name.

option(VORTREK_UNITY "Compile each target's sources in batches (unity builds)" ON)
set(VORTREK_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

# The names `src` declares at file scope, in `out`; those it brings in by using-declarations,
# in `out_uses` as "<name>|<qualified name>"; `out_using` is true when it has a
# using-directive at file scope.
function(vortrek_file_scope_names src out out_uses out_using)
  file(STRINGS ${src} lines REGEX "^[A-Za-z_#]")
  set(names "")
  set(uses "")
  set(has_using FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^#|^namespace|^TEST|^template|^extern \"C\"|^return|^static_assert")
      # Includes, namespaces, tests (unique per program anyway), template heads.
    elseif(line MATCHES "^using namespace")
      set(has_using TRUE)
    elseif(line MATCHES "^using ([A-Za-z_][A-Za-z0-9_]*) *=")
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^using ([A-Za-z_:]*::([A-Za-z_][A-Za-z0-9_]*)) *;")
      list(APPEND uses "${CMAKE_MATCH_2}|${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(struct|class|union|enum class|enum struct|enum) +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names "${CMAKE_MATCH_2}")
    elseif(line MATCHES "([A-Za-z_][A-Za-z0-9_:~]*) *[(=[{;]")
      set(n "${CMAKE_MATCH_1}")
      # Qualified names are defined once in the program; all-capital ones are macros' uses.
      if(NOT n MATCHES "::" AND NOT n MATCHES "^[A-Z0-9_]+$"
         AND NOT n MATCHES "^(operator|const|constexpr|static|inline|return|if|for|while|switch)$")
        list(APPEND names "${n}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(REMOVE_DUPLICATES uses)
  set(${out} "${names}" PARENT_SCOPE)
  set(${out_uses} "${uses}" PARENT_SCOPE)
  set(${out_using} ${has_using} PARENT_SCOPE)
endfunction()

# Puts the sources of `target` into unity batches (first fit by file order; a batch's file
# with a using-directive comes last in it) and returns in `out_sources` the batch files and,
# as headers only, the sources. Call before the target is created with the returned list.
function(vortrek_unity_sources target srcs out_sources)
  if(NOT VORTREK_UNITY)
    set(${out_sources} "${srcs}" PARENT_SCOPE)
    return()
  endif()
  set(batch_count 0)
  foreach(src IN LISTS srcs)
    vortrek_file_scope_names(${src} names uses has_using)
    # Batches a name of this file already sits in are closed to it, unless both bring in the
    # same entity by a using-declaration.
    set(closed "")
    foreach(n IN LISTS names)
      list(APPEND closed ${_vu_${target}_${n}} ${_vu_${target}_u_${n}})
    endforeach()
    set(use_keys "")
    foreach(u IN LISTS uses)
      string(REPLACE "|" ";" parts "${u}")
      list(GET parts 0 n)
      list(GET parts 1 q)
      string(MAKE_C_IDENTIFIER "${q}" qk)
      list(APPEND use_keys "${n}|${qk}")
      set(others ${_vu_${target}_u_${n}})
      if(others AND _vu_${target}_uq_${n}_${qk})
        list(REMOVE_ITEM others ${_vu_${target}_uq_${n}_${qk}})
      endif()
      list(APPEND closed ${_vu_${target}_${n}} ${others})
    endforeach()
    if(has_using)
      list(APPEND closed ${_vu_${target}_using})
      # A using-directive makes its namespace's names found only where no name of the batch's
      # other files hides them: a file-scope helper of another file with the same name as one
      # this file means from the namespace would be called instead, silently. Batches that
      # declare any identifier this file mentions are closed to it, and its batch to files
      # that declare one.
      file(READ ${src} text)
      string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" mentioned "${text}")
      list(REMOVE_DUPLICATES mentioned)
      foreach(id IN LISTS mentioned)
        list(APPEND closed ${_vu_${target}_${id}} ${_vu_${target}_u_${id}})
      endforeach()
    endif()
    foreach(n IN LISTS names use_keys)
      string(REGEX REPLACE "[|].*" "" n "${n}")
      list(APPEND closed ${_vu_${target}_mentioned_${n}})
    endforeach()
    if(closed)
      list(REMOVE_DUPLICATES closed)
    endif()
    set(chosen -1)
    set(b 0)
    while(b LESS batch_count)
      list(FIND closed ${b} found)
      if(found EQUAL -1 AND _vu_${target}_size_${b} LESS VORTREK_UNITY_BATCH)
        set(chosen ${b})
        break()
      endif()
      math(EXPR b "${b} + 1")
    endwhile()
    if(chosen EQUAL -1)
      set(chosen ${batch_count})
      set(_vu_${target}_size_${chosen} 0)
      math(EXPR batch_count "${batch_count} + 1")
    endif()
    math(EXPR _vu_${target}_size_${chosen} "${_vu_${target}_size_${chosen}} + 1")
    foreach(n IN LISTS names)
      list(APPEND _vu_${target}_${n} ${chosen})
    endforeach()
    foreach(k IN LISTS use_keys)
      string(REPLACE "|" ";" parts "${k}")
      list(GET parts 0 n)
      list(GET parts 1 qk)
      list(APPEND _vu_${target}_u_${n} ${chosen})
      list(APPEND _vu_${target}_uq_${n}_${qk} ${chosen})
    endforeach()
    if(has_using)
      foreach(id IN LISTS mentioned)
        list(APPEND _vu_${target}_mentioned_${id} ${chosen})
      endforeach()
      list(APPEND _vu_${target}_using ${chosen})
      set(_vu_${target}_last_${chosen} ${src})
    else()
      list(APPEND _vu_${target}_files_${chosen} ${src})
    endif()
  endforeach()
  # Each batch is a file in the build folder that includes its sources by their path below
  # the source folder (found through the include path), never by an absolute path, so that
  # the batch compiles the same in any clone and the compiler cache finds it from another
  # folder. The sources stay in the target as headers for the tools that list them.
  set(batches "")
  math(EXPR last "${batch_count} - 1")
  foreach(b RANGE ${last})
    set(text "// Generated: one unity batch of ${target}.\n")
    foreach(src IN LISTS _vu_${target}_files_${b} _vu_${target}_last_${b})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
      string(APPEND text "#include \"${rel}\"\n")
    endforeach()
    set(batch ${CMAKE_BINARY_DIR}/unity/${target}_${b}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
    list(APPEND batches ${batch})
  endforeach()
  set_source_files_properties(${srcs} PROPERTIES HEADER_FILE_ONLY ON)
  set(${out_sources} ${batches} ${srcs} PARENT_SCOPE)
endfunction()
