# Unity builds: the sources of a target are compiled in batches, each batch one
# compiler run, so the Qt and standard headers are parsed once a batch instead
# of once a source. A cold build takes about half the compiler time, which is
# what CI and the sanitizer builds pay on every run; an edit recompiles its
# whole batch, so ordinary builds leave it off. Precompiled headers would be
# made for every target and read by only a few batches each: more than they
# save, so a unity build goes without them.
#
# Sources in one batch share their file scope: names in anonymous namespaces
# and static functions must differ between the sources of a target, which the
# build then checks. A source that includes the X11 headers stays alone: their
# macros (None, Bool, Status, Unsorted...) would rewrite its batch-mates' code.
option(FERROWISPS_UNITY "Compile each target's sources in batches (unity build)" OFF)
if(FERROWISPS_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()

function(ferrowisps_unity_exclusions target)
  if(NOT FERROWISPS_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  foreach(source IN LISTS sources)
    file(STRINGS ${source} x11 REGEX "^#include <X11/")
    if(x11)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
