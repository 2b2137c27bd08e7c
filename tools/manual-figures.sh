#!/usr/bin/env bash
# Redraws every figure of the user manual (docs/manual/*.png): measures each
# section's real processor with velmar-measure into CSV files under
# build/manual-data, then plots them with Debian's matplotlib.
# Builds the measuring tool into ./build first (see tools/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/build.sh velmar-measure
measure=build/tools/measure/velmar-measure
data=build/manual-data
rm -rf "$data"
mkdir -p "$data" docs/manual

m() { nice -n 10 "$measure" "$@" > /dev/null; }

# Each single-section edition with its knob, at amounts 0 (the oversampler
# alone), 0.25, 0.5, 0.75 and 1, at 48 kHz.
for section in Gorm:weight Mireth:ignite Vessa:heat Lumo:air Krisp:punch; do
    edition=${section%%:*}
    knob=${section##*:}
    for amount in 0 0.25 0.5 0.75 1; do
        set=(--edition "$edition" --set "$knob=$amount")
        m static "${set[@]}" --out "$data/$edition-static-$amount.csv"
        m static "${set[@]}" --freq 1000 --out "$data/$edition-sine-$amount.csv"
        m response "${set[@]}" --out "$data/$edition-response-$amount.csv"
        m harmonics "${set[@]}" --freq 1000 --out "$data/$edition-harmonics-1000-$amount.csv"
        m harmonics "${set[@]}" --freq 100 --out "$data/$edition-harmonics-100-$amount.csv"
    done
    for amount in 0 1; do
        m aliasing --edition "$edition" --set "$knob=$amount" --out "$data/$edition-aliasing-48000-$amount.csv"
        m aliasing --edition "$edition" --set "$knob=$amount" --rate 44100 --out "$data/$edition-aliasing-44100-$amount.csv"
    done
    for rate in 44100 96000; do
        m response --edition "$edition" --set "$knob=1" --rate $rate --out "$data/$edition-response-1-$rate.csv"
    done
done

for amount in 0 0.25 0.5 0.75 1; do
    m transient --edition Krisp --set "punch=$amount" --out "$data/Krisp-transient-$amount.csv"
done

# The full edition's limiter at its default threshold (-2 dB), at several releases.
for release in 1 10 100 1000; do
    m limiter --edition Master --set limiter_enabled=on --set limiter_release=$release \
        --out "$data/Master-limiter-$release.csv"
done
for release in 1 100 1000; do
    m static --edition Master --set limiter_enabled=on --set limiter_release=$release --freq 1000 --settle 4 \
        --from -30 --to 12 --out "$data/Master-limiter-static-$release.csv"
done

# True peak against input gain, with the true-peak ceiling off and on, on the
# demo groove with every section up.
sections=(--set weight=0.4 --set ignite=0.5 --set heat=0.3 --set air=0.4 --set punch=0.4 --set limiter_enabled=on)
m truepeak --edition Master "${sections[@]}" --from -12 --to 18 --out "$data/Master-truepeak-off.csv"
m truepeak --edition Master "${sections[@]}" --set limiter_true_peak=on --set limiter_ceiling=-1 --from -12 --to 18 \
    --out "$data/Master-truepeak-on.csv"

/usr/bin/python3 tools/manual/plot_figures.py "$data" docs/manual
