# Waiting for the package manager's locks, for tools/setup.sh. A fresh machine often runs its own
# package updates at boot; apt-get and dpkg fail at once while those hold the locks, so set-up
# waits for them to finish, up to OMBI_PACKAGE_LOCK_WAIT seconds (five minutes by default), and
# says so. Source after common.sh.

OMBI_PACKAGE_LOCK_WAIT=${OMBI_PACKAGE_LOCK_WAIT:-300}
ombi_package_locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
  /var/cache/apt/archives/lock)
ombi_package_lock_deadline=

# "<program> (<pid>)" of a process that holds (or waits for) one of the locks, or nothing. Every
# kind of lock shows in /proc/locks by device and inode, whichever call took it.
ombi_package_lock_holder() {
  local file id key pid
  [ -r /proc/locks ] || return 0
  for file in "${ombi_package_locks[@]}"; do
    [ -e "$file" ] || continue
    id=$(stat -c '%Hd %Ld %i' "$file" 2>/dev/null) || continue
    # shellcheck disable=SC2086
    key=$(printf '%02x:%02x:%s' $id)
    pid=$(awk -v key="$key" '{ for (i = 2; i <= NF; i++) if ($i == key) { print $(i - 1); exit } }' /proc/locks)
    if [ -n "$pid" ]; then
      echo "$(cat "/proc/$pid/comm" 2>/dev/null || echo 'a process') ($pid)"
      return 0
    fi
  done
}

# Seconds left of the wait that began with the first call (at least 1, for apt's own wait).
ombi_package_lock_time_left() {
  local now left
  now=$(date +%s)
  : "${ombi_package_lock_deadline:=$((now + OMBI_PACKAGE_LOCK_WAIT))}"
  left=$((ombi_package_lock_deadline - now))
  echo $((left > 0 ? left : 1))
}

# Returns once no other program holds the locks; ends set-up when they are still held at the end
# of the wait.
ombi_wait_for_package_lock() {
  local holder said=
  ombi_package_lock_time_left >/dev/null
  while holder=$(ombi_package_lock_holder) && [ -n "$holder" ]; do
    if [ "$(date +%s)" -ge "$ombi_package_lock_deadline" ]; then
      ombi_die "the package manager is still busy after ${OMBI_PACKAGE_LOCK_WAIT} s ($holder holds its lock); run set-up again once it has finished"
    fi
    if [ -z "$said" ]; then
      ombi_log "the package manager is busy ($holder holds its lock): waiting for it, up to $(ombi_package_lock_time_left) s"
      said=1
    fi
    sleep 2
  done
  [ -z "$said" ] || ombi_log "the package manager is free again"
}
