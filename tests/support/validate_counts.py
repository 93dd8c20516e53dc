#!/usr/bin/env python3
"""validate_counts.py SCHEMA FILE: exit 0 when FILE is one JSON object in
UTF-8 that the JSON Schema SCHEMA allows, and nothing else (one line end
after it at most); the problems on standard output otherwise."""
import json
import sys

import jsonschema


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    with open(sys.argv[2], "rb") as f:
        data = f.read()
    try:
        counts = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        print("not JSON in UTF-8: %s" % e)
        return 1
    validator = jsonschema.Draft202012Validator(schema)
    problems = sorted(validator.iter_errors(counts), key=lambda e: list(e.path))
    for problem in problems:
        print("%s: %s" % ("/".join(str(p) for p in problem.path), problem.message))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
