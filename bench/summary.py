"""Prints one table from Google Benchmark JSON outputs: name, real and CPU time per
iteration, and every user counter."""
import json
import sys

rows = []
for path in sys.argv[1:]:
    with open(path) as f:
        data = json.load(f)
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        unit = b.get("time_unit", "ns")
        counters = {k: v for k, v in b.items()
                    if k not in {"name", "family_index", "per_family_instance_index", "run_name",
                                 "run_type", "repetitions", "repetition_index", "threads",
                                 "iterations", "real_time", "cpu_time", "time_unit",
                                 "bytes_per_second", "items_per_second", "label",
                                 "error_occurred", "error_message"}
                    and isinstance(v, (int, float))}
        extra = []
        if "bytes_per_second" in b:
            extra.append(f"{b['bytes_per_second'] / 1e6:.1f} MB/s")
        extra += [f"{k}={v:.3g}" for k, v in counters.items()]
        if b.get("label"):
            extra.append(b["label"])
        rows.append((b["name"], f"{b['real_time']:.3f} {unit}", f"{b['cpu_time']:.3f} {unit}", "  ".join(extra)))

headers = ("benchmark", "real/iter", "cpu/iter", "figures")
widths = [max(len(r[i]) for r in rows + [headers]) for i in range(3)]
line = lambda r: "  ".join(r[i].ljust(widths[i]) for i in range(3)) + "  " + r[3]
print(line(headers))
print("  ".join("-" * w for w in widths) + "  " + "-" * 20)
for r in rows:
    print(line(r))
