SRC_PKG=sqlite3
# The amalgamation is generated on the build host (it needs tclsh), then cross-compiled in
# serialized threading mode.
build() {
  mkdir -p "$BUILD/host" "$PREFIX/include" "$PREFIX/lib"
  (cd "$BUILD/host" && "$SRC/configure" --disable-tcl >/dev/null && make -j"$JOBS" sqlite3.c)
  "$TRIPLE-gcc-posix" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION=1 \
    -c "$BUILD/host/sqlite3.c" -o "$BUILD/sqlite3.o"
  "$TRIPLE-ar" rcs "$PREFIX/lib/libsqlite3.a" "$BUILD/sqlite3.o"
  cp "$BUILD/host/sqlite3.h" "$SRC/src/sqlite3ext.h" "$PREFIX/include/"
}
