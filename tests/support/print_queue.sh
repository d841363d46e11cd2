#!/bin/bash
# A real CUPS print queue for tests: a private cupsd of its own (its own configuration, spool and
# logs under $PQ_DIR, listening only on a Unix socket there, so it neither needs nor disturbs a
# system CUPS) with one queue $PQ_QUEUE whose backend writes every job it receives, as sent, to
# $PQ_DIR/out/job-<id>.pdf. Qt sends PDF, and the queue is raw: the file is what the station sent.
#   print_queue.sh start  -> CUPS_SERVER=$PQ_DIR/cups.sock reaches it
#   print_queue.sh stop   -> the server ends, $PQ_DIR goes
# Needs the Debian packages cups-daemon and cups-client; root runs the backend as root (cupsd
# runs filters and backends as the user lp otherwise, which $PQ_DIR/out allows too).
set -eu
D=${PQ_DIR:-/tmp/selvana-pq} QUEUE=${PQ_QUEUE:-selvana-test}
start() {
  mkdir -p $D/{root,spool/tmp,cache,state,log,out,bin/backend}
  chmod 1777 $D/out $D/spool/tmp
  cat > $D/cupsd.conf <<EOF
Listen $D/cups.sock
Browsing No
LogLevel info
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  # The daemon's own helpers from the system, one backend of ours.
  for f in /usr/lib/cups/*; do [ "$(basename "$f")" = backend ] || ln -sf "$f" $D/bin/; done
  cat > $D/cups-files.conf <<EOF
ServerRoot $D/root
ServerBin $D/bin
DataDir /usr/share/cups
RequestRoot $D/spool
TempDir $D/spool/tmp
CacheDir $D/cache
StateDir $D/state
ErrorLog $D/log/error_log
AccessLog $D/log/access_log
PageLog $D/log/page_log
Sandboxing Relaxed
EOF
  cat > $D/bin/backend/selvanatest <<'EOF'
#!/bin/sh
# Without arguments CUPS asks which devices the backend offers.
[ $# -eq 0 ] && { echo 'direct selvanatest "Unknown" "Selvana test output"'; exit 0; }
out=${DEVICE_URI#selvanatest:}
if [ -n "${6:-}" ]; then cp "$6" "$out/.job-$1"; else cat >"$out/.job-$1"; fi &&
  mv "$out/.job-$1" "$out/job-$1.pdf"
EOF
  chmod 0700 $D/bin/backend/selvanatest
  /usr/sbin/cupsd -f -c $D/cupsd.conf -s $D/cups-files.conf </dev/null >$D/log/stdout 2>&1 &
  echo $! > $D/cupsd.pid
  export CUPS_SERVER=$D/cups.sock
  for i in $(seq 100); do lpstat -r >/dev/null 2>&1 && break; sleep 0.05; done
  lpstat -r >/dev/null 2>&1 || { echo "cupsd did not start"; return 1; }
  # lpadmin warns that raw queues are deprecated; they are what a test of the bytes sent needs.
  # Under load a daemon that already answers may still fail to add the queue (seen once, with
  # no word in its log): a few tries, and what lpadmin said if none took.
  for i in $(seq 20); do
    if lpadmin -p "$QUEUE" -E -v "selvanatest:$D/out" -m raw 2>$D/log/lpadmin &&
      lpstat -p "$QUEUE" >/dev/null 2>>$D/log/lpadmin; then
      return 0
    fi
    sleep 0.25
  done
  echo "the queue could not be added:"
  cat $D/log/lpadmin
  return 1
}
stop() {
  if [ -f $D/cupsd.pid ]; then
    pid=$(cat $D/cupsd.pid)
    kill "$pid" 2>/dev/null || true
    for i in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  fi
  rm -rf $D
}
"$@"
