# Shared by the picture-per-byte benches (sourced, not run): four contents, 1920x1080 at
# 30 fps, made at run time.
#
#   testsrc2    ffmpeg's test pattern
#   camera      the same with grain that changes every frame, as a camera gives
#   mandelbrot  a zoom into the Mandelbrot set
#   pan         a slow pan (6 pixels right and 3 down a frame) over a grainy 3840x2160 still

# Writes FRAMES frames of content NAME to OUT through the filters FILTER (ffmpeg's
# syntax; "null" for none) with ffmpeg's output options OPTIONS; a still the pan needs is
# made beside OUT.
make_frames() { # NAME FRAMES OUT FILTER OPTIONS...
  local name=$1 frames=$2 out=$3 filter=$4 ff=(ffmpeg -nostdin -hide_banner -v error -y)
  shift 4
  case $name in
    testsrc2) "${ff[@]}" -f lavfi -i "testsrc2=size=1920x1080:rate=30,$filter" -frames:v "$frames" "$@" "$out" ;;
    camera) "${ff[@]}" -f lavfi -i "testsrc2=size=1920x1080:rate=30,noise=alls=12:allf=t+u,$filter" \
      -frames:v "$frames" "$@" "$out" ;;
    mandelbrot) "${ff[@]}" -f lavfi -i "mandelbrot=size=1920x1080:rate=30,$filter" -frames:v "$frames" "$@" "$out" ;;
    pan)
      "${ff[@]}" -f lavfi -i "testsrc2=size=3840x2160:rate=1,noise=alls=24" -frames:v 1 "$out.still.png"
      "${ff[@]}" -loop 1 -framerate 30 -i "$out.still.png" -vf "crop=1920:1080:x='t*180':y='t*90',$filter" \
        -frames:v "$frames" "$@" "$out"
      rm -f "$out.still.png"
      ;;
    *) echo "no content $name" >&2 && return 1 ;;
  esac
}
