#!/usr/bin/env python3
"""Validates each line of a JSON Lines file against a JSON Schema; lists every failure."""
import json
import sys

import jsonschema


def main() -> int:
    schema_path, lines_path = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failures = 0
    with open(lines_path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip():
                continue
            doc = json.loads(line)
            for error in validator.iter_errors(doc):
                failures += 1
                where = "/".join(str(p) for p in error.absolute_path)
                print(f"line {number}: {where}: {error.message}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
