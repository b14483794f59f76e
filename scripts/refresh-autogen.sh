#!/usr/bin/env bash
# When a folder gains a header, CMake rewrites the target's moc settings but
# Ninja does not rerun moc (the new header is not among its recorded inputs),
# and the link then misses the new class's meta-object. Dropping the moc step's
# timestamp whenever its settings are newer makes it run again.
build_dir=${1:-build}
for info in "$build_dir"/*/CMakeFiles/*_autogen.dir/AutogenInfo.json; do
  [ -f "$info" ] || continue
  target=$(basename "$(dirname "$info")" .dir)
  stamp="$(dirname "$(dirname "$(dirname "$info")")")/$target/timestamp"
  if [ -f "$stamp" ] && [ "$info" -nt "$stamp" ]; then
    rm -f "$stamp"
  fi
done
exit 0
