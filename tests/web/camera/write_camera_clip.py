"""Writes the Y4M clip the browser tests' fake camera plays: 640x480 at 10 frames a
second, one second long, every frame red on its left half and green on its right.

    /usr/bin/python3 write_camera_clip.py OUT.y4m
"""
import os
import sys

WIDTH, HEIGHT, FRAMES = 640, 480, 10
# BT.601 video levels of pure red and pure green.
RED = (81, 90, 240)
GREEN = (145, 54, 34)


def plane(width, height, left, right):
    row = bytes([left]) * (width // 2) + bytes([right]) * (width - width // 2)
    return row * height


def main():
    y = plane(WIDTH, HEIGHT, RED[0], GREEN[0])
    u = plane(WIDTH // 2, HEIGHT // 2, RED[1], GREEN[1])
    v = plane(WIDTH // 2, HEIGHT // 2, RED[2], GREEN[2])
    with open(sys.argv[1] + ".partial", "wb") as out:
        out.write(f"YUV4MPEG2 W{WIDTH} H{HEIGHT} F10:1 Ip A1:1 C420jpeg\n".encode())
        for _ in range(FRAMES):
            out.write(b"FRAME\n" + y + u + v)
    os.replace(sys.argv[1] + ".partial", sys.argv[1])


if __name__ == "__main__":
    main()
