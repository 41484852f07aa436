#!/usr/bin/env python3
"""The Ombi platform simulator: sheet server, API, file server and control port on 127.0.0.1.

Once every server listens, the ports and base addresses are written to --ports-file as JSON.
SIGTERM, SIGINT or POST /shutdown on the control port stop it cleanly (exit code 0).
"""

import argparse
import json
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from simulation import PORT_NAMES, Simulation  # noqa: E402


def _json_file(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as error:
        raise argparse.ArgumentTypeError("cannot read %s: %s" % (path, error))


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in PORT_NAMES:
        parser.add_argument("--%s-port" % name.replace("_", "-"), type=int, default=0,
                            metavar="PORT", help="port of the %s server (default: a free one)"
                            % name.replace("_", " "))
    parser.add_argument("--ports-file", help="write the ports and addresses here as JSON")
    parser.add_argument("--tls-cert", help="certificate file (PEM) for the HTTPS API")
    parser.add_argument("--tls-key", help="private key file (PEM) of that certificate")
    parser.add_argument("--files-dir", help="folder whose files the file server also serves")
    parser.add_argument("--data", type=_json_file, default={}, metavar="FILE",
                        help="JSON file of canned data, as POST /data takes it")
    parser.add_argument("--knobs", type=_json_file, default={}, metavar="FILE",
                        help="JSON file of fault knobs, as POST /knobs takes it")
    parser.add_argument("--verbose", action="store_true", help="log each HTTP request to stderr")
    args = parser.parse_args(argv)
    if args.tls_key and not args.tls_cert:
        parser.error("--tls-key needs --tls-cert")
    if args.files_dir and not os.path.isdir(args.files_dir):
        parser.error("--files-dir is not a folder: %s" % args.files_dir)
    return args


def write_ports_file(path, content):
    """Written whole under a temporary name and renamed, so a reader never sees half a file."""
    temporary = "%s.%d.tmp" % (path, os.getpid())
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(content, f, indent=2)
        f.write("\n")
    os.replace(temporary, path)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    ports = {name: getattr(args, "%s_port" % name) for name in PORT_NAMES}
    try:
        sim = Simulation(ports, args.tls_cert, args.tls_key, args.files_dir, args.verbose,
                         args.data, args.knobs)
    except (OSError, ValueError) as error:
        sys.stderr.write("ombisim: cannot start: %s\n" % error)
        return 2

    signal.signal(signal.SIGTERM, lambda *_: sim.stop_event.set())
    signal.signal(signal.SIGINT, lambda *_: sim.stop_event.set())
    sim.start()
    content = dict(sim.ports(), host="127.0.0.1", pid=os.getpid(), **sim.urls())
    if args.ports_file:
        try:
            write_ports_file(args.ports_file, content)
        except OSError as error:
            sys.stderr.write("ombisim: cannot write the ports file: %s\n" % error)
            sim.close()
            return 2
    sys.stdout.write("ombisim: listening %s\n" % json.dumps(sim.ports()))
    sys.stdout.flush()

    while not sim.stop_event.wait(0.5):
        pass
    sim.close()
    if args.ports_file:
        try:
            os.remove(args.ports_file)
        except OSError:
            pass
    sys.stdout.write("ombisim: stopped\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
