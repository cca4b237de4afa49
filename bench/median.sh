# Sourced by the side-by-side runners.
# median FILE COLUMN: per name (column 1) of FILE, the median of COLUMN.
median() {
  sort -k1,1 -k"$2","$2"g "$1" | awk -v c="$2" '
    { name[NR] = $1; v[NR] = $c }
    END { i = 1; while (i <= NR) { j = i; while (j <= NR && name[j] == name[i]) j++;
          n = j - i; m = (n % 2) ? v[i + (n - 1) / 2] : (v[i + n / 2 - 1] + v[i + n / 2]) / 2;
          print name[i], m; i = j } }'
}
