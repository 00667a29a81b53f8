# The command-line tool in a small image: Debian 12 with zentrik-cli and the
# libraries it needs, no Qt, run by a user without root. Built from the sources:
#   podman build -t zentrik-cli:0.1.0 -f Containerfile .
#   podman run --rm --user "$(id -u):$(id -g)" -v "$PWD:/data" zentrik-cli:0.1.0 \
#       -q 70 -o small.jpg photo.jpg
# The first stage builds the zentrik-cli package; the second installs it, so its
# libraries are the ones dpkg-shlibdeps found. BASE names another Debian 12 image.
ARG BASE=docker.io/library/debian:12-slim

FROM ${BASE} AS build
RUN apt-get update \
 && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      cmake ninja-build g++ pkg-config dpkg-dev file libjpeg62-turbo-dev libtiff-dev \
      libpng-dev libwebp-dev libheif-dev libexif-dev liblcms2-dev libexpat1-dev \
      libgtest-dev \
 && rm -rf /var/lib/apt/lists/*
WORKDIR /src
COPY . .
# Only the tool and its man page are built, not the tests.
RUN rm -rf build \
 && cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTRIK_APP=OFF \
      -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null \
 && cmake --build build --target zentrik-cli zentrik_packed_files \
 && cd build && cpack -G DEB

FROM ${BASE}
COPY --from=build /src/build/zentrik-cli_*.deb /tmp/
RUN apt-get update \
 && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      /tmp/zentrik-cli_*.deb \
 && rm -rf /var/lib/apt/lists/* /tmp/zentrik-cli_*.deb \
 && useradd --uid 10001 --user-group --home-dir /data --no-create-home \
      --shell /usr/sbin/nologin zentrik \
 && install -d -o zentrik -g zentrik /data
USER 10001:10001
WORKDIR /data
ENTRYPOINT ["zentrik-cli"]
CMD ["--help"]
