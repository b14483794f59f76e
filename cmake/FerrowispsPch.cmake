# Precompiled headers: the Qt Core and standard headers nearly every source
# includes, compiled once per target instead of once per source. ccache keeps
# them (its sloppiness is set to pch_defines,time_macros). Targets of one or
# two sources gain nothing and are left alone.
option(FERROWISPS_PCH "Precompile the Qt and standard headers of each target" ON)

set(FERROWISPS_PCH_HEADERS
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFileInfo> <QHash> <QJsonValue> <QList>
  <QLoggingCategory> <QMap> <QObject> <QSet> <QString> <QStringList> <QUuid> <QVariant>
  <algorithm> <expected> <functional> <memory> <mutex> <optional> <variant> <vector>)

function(ferrowisps_precompile target)
  if(NOT FERROWISPS_PCH OR FERROWISPS_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS 3)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${FERROWISPS_PCH_HEADERS} ${ARGN})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Without this clang stamps the header with its build time and ccache
    # could never reuse a result compiled against it.
    target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
endfunction()
