#!/usr/bin/env python3
"""The closing lines of `make test`: each build's skipped tests with their reasons, then the
results of every build together as one line, `N passed, N failed, N skipped`.

Arguments: NAME=JUNIT_FILE ... (ctest --output-junit). A build without a results file (its
compilation or ctest failed before writing one) is said to have none and fails the whole."""
import sys
import xml.etree.ElementTree as ET


def skip_reason(case):
    out = case.findtext("system-out") or ""
    lines = out.splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            reason = lines[i + 1].strip() if i + 1 < len(lines) else ""
            if reason and not reason.startswith("["):
                return reason
    return "no reason given"


def main(args):
    passed = failed = skipped = 0
    missing = []
    for arg in args:
        name, _, path = arg.partition("=")
        try:
            root = ET.parse(path).getroot()
        except (OSError, ET.ParseError):
            missing.append(name)
            continue
        for case in root.iter("testcase"):
            status = case.get("status", "run")
            if status == "notrun" or case.find("skipped") is not None:
                skipped += 1
                print(f"{name}: skipped {case.get('name')}: {skip_reason(case)}")
            elif status == "fail" or case.find("failure") is not None:
                failed += 1
                print(f"{name}: FAILED {case.get('name')}")
            else:
                passed += 1
    for name in missing:
        print(f"{name}: no test results (its build or ctest failed)")
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed or missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
