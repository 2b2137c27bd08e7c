#!/usr/bin/python3
"""Plots the user manual's figures from the CSV files that tools/manual-figures.sh
measures with velmar-measure.

usage: plot_figures.py DATA_FOLDER OUTPUT_FOLDER
"""
import csv
import math
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

SECTIONS = [("Gorm", "weight"), ("Mireth", "ignite"), ("Vessa", "heat"), ("Lumo", "air"), ("Krisp", "punch")]
AMOUNTS = ["0.25", "0.5", "0.75", "1"]
AMOUNT_COLOURS = {"0.25": "#9ecae1", "0.5": "#4292c6", "0.75": "#08519c", "1": "#d94801"}
REFERENCE = dict(color="0.55", linestyle="--", linewidth=1.2)
DPI = 110

plt.rcParams.update({
    "font.size": 10,
    "axes.titlesize": 11,
    "axes.grid": True,
    "grid.alpha": 0.35,
    "legend.fontsize": 9,
    "legend.framealpha": 0.9,
    "figure.constrained_layout.use": True,
})


def read(path):
    """A CSV as a dict of column name to list of floats (NaN for empty cells)."""
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    header, body = rows[0], rows[1:]
    return {name: [float(r[i]) if r[i] else math.nan for r in body] for i, name in enumerate(header)}


def amount_label(knob, amount):
    return f'"{knob}" {float(amount) * 100:.0f} %'


def family(ax, data, stem, knob, x, y, reference=True, amounts=AMOUNTS):
    """Plots one column against another for each amount, with amount 0 dashed."""
    if reference:
        d = read(data / f"{stem}-0.csv")
        ax.plot(d[x], d[y], label=f'"{knob}" 0 % (oversampler only)', **REFERENCE)
    for a in amounts:
        d = read(data / f"{stem}-{a}.csv")
        ax.plot(d[x], d[y], color=AMOUNT_COLOURS[a], label=amount_label(knob, a), linewidth=1.6)


def save(fig, out, name):
    fig.savefig(out / name, dpi=DPI)
    plt.close(fig)
    print(f"wrote {out / name}")


def static_figure(data, out, edition, knob):
    fig, (curve, gain, sine) = plt.subplots(1, 3, figsize=(14, 4.3))
    family(curve, data, f"{edition}-static", knob, "input_dbfs", "output_dbfs")
    curve.set(title=f"{edition}: static curve, steady (DC) level",
              xlabel="input level (dBFS)", ylabel="output level (dBFS)", xlim=(-60, 12))
    curve.legend(loc="upper left")

    family(gain, data, f"{edition}-static", knob, "input_dbfs", "gain_db")
    gain.set(title=f"{edition}: gain at a steady (DC) level",
             xlabel="input level (dBFS)", ylabel="gain (dB)", xlim=(-60, 12))

    family(sine, data, f"{edition}-sine", knob, "input_dbfs", "gain_db")
    sine.set(title=f"{edition}: gain for a 1 kHz sine",
             xlabel="input peak level (dBFS)", ylabel="gain (dB, output RMS against input RMS)", xlim=(-60, 12))
    save(fig, out, f"{edition.lower()}-static.png")


def response_figure(data, out, edition, knob):
    fig, (mag, phase) = plt.subplots(2, 1, figsize=(9, 6.2), sharex=True)
    family(mag, data, f"{edition}-response", knob, "frequency_hz", "magnitude_db")
    mag.set(title=f"{edition}: small-signal frequency response at 48 kHz (impulse at -60 dBFS)",
            ylabel="magnitude (dB)", xscale="log", xlim=(10, 24000))
    mag.legend(loc="best")
    family(phase, data, f"{edition}-response", knob, "frequency_hz", "phase_deg")
    phase.set(xlabel="frequency (Hz)", ylabel="phase (degrees, latency removed)", xscale="log",
              ylim=(-185, 185), yticks=range(-180, 181, 90))
    save(fig, out, f"{edition.lower()}-response.png")


def harmonics_figure(data, out, edition, knob):
    fig, axes = plt.subplots(2, 2, figsize=(10, 7.2), sharex=True)
    for column, frequency in enumerate(("100", "1000")):
        label = "100 Hz" if frequency == "100" else "1 kHz"
        top, bottom = axes[0][column], axes[1][column]
        family(top, data, f"{edition}-harmonics-{frequency}", knob, "input_dbfs", "thd_percent", reference=False)
        top.set(title=f"{edition}: THD of a {label} sine", ylabel="THD (%)", yscale="log", ylim=(1e-4, 100))
        top.legend(loc="upper left")

        d = read(data / f"{edition}-harmonics-{frequency}-1.csv")
        for h, colour in zip(range(2, 7), ("#1b9e77", "#d95f02", "#7570b3", "#e7298a", "#66a61e")):
            bottom.plot(d["input_dbfs"], d[f"h{h}_dbc"], color=colour, label=f"H{h}", linewidth=1.5)
        bottom.set(title=f'{edition}: harmonics 2 to 6 at "{knob}" 100 %, {label}',
                   xlabel="input peak level (dBFS)", ylabel="level relative to the fundamental (dBc)",
                   ylim=(-140, 0), xlim=(-60, 12))
        bottom.legend(loc="lower right", ncol=5)
    save(fig, out, f"{edition.lower()}-harmonics.png")


def strongest_spur(d, tone_hz, lobe_hz):
    best = (-math.inf, 0.0)
    for f, level in zip(d["frequency_hz"], d["level_dbc"]):
        if abs(f - tone_hz) > lobe_hz and f > lobe_hz and level > best[0]:
            best = (level, f)
    return best


def aliasing_figure(data, out, edition, knob, tone_hz=13700.0):
    fig, axes = plt.subplots(1, 2, figsize=(11, 4.2), sharey=True)
    for ax, rate in zip(axes, ("44100", "48000")):
        off = read(data / f"{edition}-aliasing-{rate}-0.csv")
        on = read(data / f"{edition}-aliasing-{rate}-1.csv")
        khz = lambda d: [f / 1000 for f in d["frequency_hz"]]  # noqa: E731
        ax.plot(khz(off), off["level_dbc"], color="0.6", linewidth=0.8, label=f'"{knob}" 0 %')
        ax.plot(khz(on), on["level_dbc"], color=AMOUNT_COLOURS["1"], linewidth=0.8, label=f'"{knob}" 100 %')
        lobe = 10 * float(rate) / 65536
        level, f = strongest_spur(on, tone_hz, lobe)
        ax.annotate(f"strongest spur\n{f / 1000:.2f} kHz, {-level:.0f} dB below the tone",
                    xy=(f / 1000, level), xytext=(0.03, 0.93), textcoords="axes fraction", va="top",
                    arrowprops=dict(arrowstyle="->", color="0.2"), fontsize=9,
                    bbox=dict(boxstyle="round", fc="white", ec="0.7"))
        ax.set(title=f"{edition}: 13.7 kHz at -3 dBFS, host rate {float(rate) / 1000:g} kHz",
               xlabel="frequency (kHz)", xlim=(0, float(rate) / 2000), ylim=(-170, 5))
        ax.legend(loc="upper right")
    axes[0].set_ylabel("level (dB relative to the tone)")
    save(fig, out, f"{edition.lower()}-aliasing.png")


def rates_figure(data, out):
    fig, axes = plt.subplots(1, 5, figsize=(15, 3.6), sharey=True)
    for ax, (edition, knob) in zip(axes, SECTIONS):
        for rate, colour in (("44100", "#1b9e77"), ("48000", "#d95f02"), ("96000", "#7570b3")):
            name = f"{edition}-response-1.csv" if rate == "48000" else f"{edition}-response-1-{rate}.csv"
            d = read(data / name)
            ax.plot(d["frequency_hz"], d["magnitude_db"], color=colour, label=f"{float(rate) / 1000:g} kHz")
        ax.set(title=f'{edition}, "{knob}" 100 %', xscale="log", xlim=(10, 48000), xlabel="frequency (Hz)")
        ax.legend(loc="lower left")
    axes[0].set_ylabel("magnitude (dB)")
    save(fig, out, "rates.png")


def transient_figure(data, out):
    fig, (env, gain) = plt.subplots(2, 1, figsize=(9, 6.4), sharex=True)
    d = read(data / "Krisp-transient-0.csv")
    env.plot(d["time_ms"], d["input_dbfs"], color="black", linewidth=1.4, label="input")
    for a in AMOUNTS:
        d = read(data / f"Krisp-transient-{a}.csv")
        env.plot(d["time_ms"], d["output_dbfs"], color=AMOUNT_COLOURS[a], linewidth=1.2, label=amount_label("punch", a))
        gain.plot(d["time_ms"], d["gain_db"], color=AMOUNT_COLOURS[a], linewidth=1.2, label=amount_label("punch", a))
    env.set(title="Krisp: a drum-like hit (peak -6 dBFS), 1 ms peak envelopes",
            ylabel="level (dBFS)", xlim=(0, 150), ylim=(-40, 3))
    env.legend(loc="upper right")
    gain.set(xlabel="time from the hit (ms)", ylabel="output against input (dB)")
    gain.legend(loc="upper right")
    save(fig, out, "krisp-transient.png")


def limiter_figure(data, out):
    fig, (levels, gains) = plt.subplots(2, 1, figsize=(9, 6.4), sharex=True)
    d = read(data / "Master-limiter-100.csv")
    levels.plot(d["time_s"], d["input_peak_dbfs"], color="0.55", linewidth=1.0, label="input")
    levels.plot(d["time_s"], d["output_peak_dbfs"], color=AMOUNT_COLOURS["1"], linewidth=1.0, label="output")
    levels.axhline(0.0, color="black", linewidth=0.8, linestyle=":")
    levels.set(title="Limiter at its defaults (threshold -2 dB, release 100):\n"
                     "demo groove at -12 dBFS peak, 18 dB louder from 1 s to 4 s",
               ylabel="5 ms peak (dBFS)", ylim=(-40, 10))
    levels.legend(loc="lower right")
    gains.plot(d["time_s"], d["limiter_gain_db"], color=AMOUNT_COLOURS["1"], linewidth=1.0)
    gains.set(xlabel="time (s)", ylabel="limiter gain (dB, as the meter reads it)")
    save(fig, out, "master-limiter.png")

    fig, (rms, peak) = plt.subplots(1, 2, figsize=(11, 4.3))
    for release, colour in (("1", "#1b9e77"), ("100", "#d94801"), ("1000", "#7570b3")):
        d = read(data / f"Master-limiter-static-{release}.csv")
        label = f"release {release}" + (" (default)" if release == "100" else "")
        rms.plot(d["input_dbfs"], d["output_dbfs"], color=colour, linewidth=1.6, label=label)
        peak.plot(d["input_dbfs"], d["output_peak_dbfs"], color=colour, linewidth=1.6, label=label)
    for ax in (rms, peak):
        ax.plot(d["input_dbfs"], d["input_dbfs"], **REFERENCE, label="unchanged")
        ax.set(xlabel="input peak level (dBFS)", ylim=(-32, 14))
        ax.legend(loc="upper left")
    rms.set(title="Limiter, 1 kHz sine after 4 s: output RMS", ylabel="output RMS x sqrt 2 (dBFS)")
    peak.set(title="Limiter, 1 kHz sine after 4 s: output sample peak", ylabel="output peak (dBFS)")
    save(fig, out, "master-limiter-static.png")


def true_peak_figure(data, out):
    fig, (peaks, loudness) = plt.subplots(1, 2, figsize=(11, 4.3))
    for stem, colour, label in (("off", "0.45", "true peak off (ceiling 0 dB)"),
                                ("on", AMOUNT_COLOURS["1"], "true peak on, ceiling -1 dB")):
        d = read(data / f"Master-truepeak-{stem}.csv")
        peaks.plot(d["input_gain_db"], d["output_true_peak_dbtp"], color=colour, linewidth=1.6, label=label)
        loudness.plot(d["input_gain_db"], d["output_lufs"], color=colour, linewidth=1.6, label=label)
    peaks.axhline(0.0, color="black", linewidth=0.8, linestyle=":")
    peaks.axhline(-1.0, **REFERENCE, label="-1 dBTP")
    peaks.set(title="Demo groove (peak -1 dBFS), limiter on, sections up:\noutput true peak",
              xlabel="input gain (dB)", ylabel="true peak (dBTP, libebur128)")
    loudness.set(title="The same renders: integrated loudness", xlabel="input gain (dB)",
                 ylabel="integrated loudness (LUFS)")
    for ax in (peaks, loudness):
        ax.legend(loc="upper left")
    save(fig, out, "master-true-peak.png")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    data, out = Path(sys.argv[1]), Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    for edition, knob in SECTIONS:
        static_figure(data, out, edition, knob)
        response_figure(data, out, edition, knob)
        harmonics_figure(data, out, edition, knob)
        aliasing_figure(data, out, edition, knob)
    rates_figure(data, out)
    transient_figure(data, out)
    limiter_figure(data, out)
    true_peak_figure(data, out)


if __name__ == "__main__":
    main()
