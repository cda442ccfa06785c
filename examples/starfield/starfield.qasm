; Starfield: fly a ship through a field of falling rocks.
;
; Arrow keys (or a gamepad's d-pad or left stick) move the ship, Space (or
; button A) fires, Esc quits. A shot that reaches a rock scores 10; a rock
; that reaches the ship ends the game.
;
; Resources, found in the working directory: starfield.pal (the colours),
; starfield.fpg (the graphs below), starfield.fnt (digits and capitals).

.equ G_SHIP = 1             ; graph codes in starfield.fpg
.equ G_ROCK = 2
.equ G_SHOT = 3
.equ G_STAR = 4             ; 4 far, 5 middle, 6 near
.equ G_BOOM = 7

.equ K_ESC = 1              ; PC scan codes
.equ K_SPACE = 57
.equ K_UP = 72
.equ K_LEFT = 75
.equ K_RIGHT = 77
.equ K_DOWN = 80

.equ STARS = 30
.equ ROCKS = 5
.equ SHIP_STEP = 4          ; pixels a frame
.equ SHOT_STEP = 8
.equ RELOAD = 6             ; frames between two shots
.equ HIT_RADIUS = 10        ; shot to rock centre
.equ CRASH_RADIUS = 13      ; rock to ship centre

.global gfx                 ; the file number of starfield.fpg
.global font                ; the font number of starfield.fnt
.global ship_id
.global score
.global game_over           ; 1 once a rock has reached the ship

.local speed                ; stars and rocks: pixels a frame
.local heading              ; rocks: the angle they fall along
.local hit                  ; rocks: set by the shot that hit it

; ---------------------------------------------------------------------------
process main
    private n, farewell
    push "starfield.pal"
    call_builtin_drop load_pal
    push gfx
    push "starfield.fpg"
    call_builtin load_fpg
    store_pop
    push font
    push "starfield.fnt"
    call_builtin load_fnt
    store_pop
    call_builtin_drop fade_on     ; the screen comes up from black
    push_global font
    push3 4, 4, 0                 ; top left
    push "SCORE"
    call_builtin_drop write
    push_global font
    push3 46, 4, 0
    push score
    call_builtin_drop write_int   ; follows the score by itself, frame by frame

    ; the stars, scattered over the screen at three speeds
@stars:
    push 0
    push 319
    call_builtin rand
    push 0
    push 199
    call_builtin rand
    push 1
    push 3
    call_builtin rand
    call_process star             ; star(rand(0, 319), rand(0, 199), rand(1, 3))
    pop
    push_local_address n
    pre_inc
    push STARS
    lt
    jump_false @stars_done
    jump @stars
@stars_done:
    push ship_id
    push 160
    push 180
    call_process ship
    store_pop                     ; ship_id := ship(160, 180)
    push_local_address n
    push 0
    store_pop
@rocks:
    call_process rock
    pop
    push_local_address n
    pre_inc
    push ROCKS
    lt
    jump_false @play
    jump @rocks

@play:
    frame
    push K_ESC
    call_builtin key
    jump_false @still_playing
    push_local_address farewell
    push "Bye"
    store_pop
    jump @leave
@still_playing:
    push_global game_over
    jump_false @play

    ; game over: everything but the stars stops, the wreck burns a while
    push type(rock)
    push 3
    call_builtin_drop signal      ; freeze: still drawn, no longer run
    push type(shot)
    push 3
    call_builtin_drop signal
    push_local_address farewell
    push "Game over"
    store_pop
    push_global font
    push3 160, 100, 4             ; centred on the screen
    push "GAME OVER"
    call_builtin_drop write
    push_local_address n
    push 36
    store_pop
@wreck:
    frame
    push_local_address n
    pre_dec
    push 0
    gt
    jump_false @leave
    jump @wreck

@leave:
    call_builtin_drop fade_off
@fading:
    frame                         ; until the screen is black
    push_global fading
    jump_false @gone
    jump @fading
@gone:
    push_local farewell
    push 0
    call_builtin exit             ; prints the farewell, ends with status 0
end

; ---------------------------------------------------------------------------
; A star drifts down the screen and comes back at the top, somewhere else.
process star (x, y, speed)
    push_local_address file
    push_global gfx
    store_pop
    push_local_address graphic
    push_local speed
    add_const G_STAR - 1          ; the faster, the nearer and brighter
    store_pop
    push_local_address z
    push 10                       ; behind everything else
    store_pop
@drift:
    frame
    push_local_address y
    push_local speed
    add_assign
    push 200
    lt
    jump_false @wrap
    jump @drift
@wrap:
    push_local_address y
    push 200
    sub_assign
    pop
    push_local_address x
    push 0
    push 319
    call_builtin rand
    store_pop
    jump @drift
end

; ---------------------------------------------------------------------------
; The player's ship; moves while the game is on, fires with a reload time.
process ship (x, y)
    private reload
    push_local_address file
    push_global gfx
    store_pop
    push_local_address graphic
    push G_SHIP
    store_pop
@fly:
    frame
    push_global game_over
    jump_false @alive
    push_local_address graphic
    push G_BOOM                   ; wrecked: stays there, burning
    store_pop
    jump @fly
@alive:
    push K_LEFT
    call_builtin key
    push_global joy+4             ; joy.left: d-pad or stick
    or
    jump_false @not_left
    push_local_address x
    push SHIP_STEP
    sub_assign
    pop
@not_left:
    push K_RIGHT
    call_builtin key
    push_global joy+5             ; joy.right
    or
    jump_false @not_right
    push_local_address x
    push SHIP_STEP
    add_assign
    pop
@not_right:
    push K_UP
    call_builtin key
    push_global joy+6             ; joy.up
    or
    jump_false @not_up
    push_local_address y
    push SHIP_STEP
    sub_assign
    pop
@not_up:
    push K_DOWN
    call_builtin key
    push_global joy+7             ; joy.down
    or
    jump_false @not_down
    push_local_address y
    push SHIP_STEP
    add_assign
    pop
@not_down:
    ; keep the ship on the lower part of the screen
    push_local x
    push 8
    lt
    jump_false @x_low_ok
    push_local_address x
    push 8
    store_pop
@x_low_ok:
    push_local x
    push 311
    gt
    jump_false @x_high_ok
    push_local_address x
    push 311
    store_pop
@x_high_ok:
    push_local y
    push 100
    lt
    jump_false @y_low_ok
    push_local_address y
    push 100
    store_pop
@y_low_ok:
    push_local y
    push 190
    gt
    jump_false @y_high_ok
    push_local_address y
    push 190
    store_pop
@y_high_ok:
    push_local reload
    push 0
    gt
    jump_false @may_fire
    push_local_address reload
    pre_dec
    pop
    jump @fly
@may_fire:
    push K_SPACE
    call_builtin key
    push_global joy               ; joy.button1: button A
    or
    jump_false @fly
    push_local x
    push_local y
    push 10
    sub
    call_process shot             ; shot(x, y - 10), from the ship's nose
    pop
    push_local_address reload
    push RELOAD
    store_pop
    jump @fly
end

; ---------------------------------------------------------------------------
; A shot flies up until it leaves the screen or comes near a rock.
process shot (x, y)
    private target
    push_local_address file
    push_global gfx
    store_pop
    push_local_address graphic
    push G_SHOT
    store_pop
@up:
    frame
    push_local_address y
    push SHOT_STEP
    sub_assign
    push -8
    lt
    jump_false @look
    jump @gone
@look:
    push_local_address target
    push type(rock)
    call_builtin get_id           ; the next rock, 0 after the last one
    store
    push 0
    eq
    jump_false @near
    jump @up                      ; no rock near: fly on
@near:
    push_local target
    load_offset hit
    jump_false @unhit
    jump @look                    ; already hit by another shot
@unhit:
    push_local target
    call_builtin get_dist
    push HIT_RADIUS
    lt
    jump_false @look
    push_local target
    add_const hit
    push 1
    store_pop                     ; target.hit := 1: the rock starts again
    push score
    push 10
    add_assign
    pop
    push_local target
    load_offset x
    push_local target
    load_offset y
    call_process boom             ; boom(target.x, target.y)
    pop
@gone:
end

; ---------------------------------------------------------------------------
; A rock falls at a slant, tumbling, from above the screen; when it leaves
; the screen or is hit it starts again from above at a new place.
process rock
    private spin
    push_local_address file
    push_global gfx
    store_pop
    push_local_address graphic
    push G_ROCK
    store_pop
@again:
    push_local_address x
    push 8
    push 311
    call_builtin rand
    store_pop
    push_local_address y
    push -120
    push -16
    call_builtin rand
    store_pop
    push_local_address heading
    push 250000                   ; 270000 is straight down
    push 290000
    call_builtin rand
    store_pop
    push_local_address speed
    push 2
    push 4
    call_builtin rand
    store_pop
    push_local_address spin
    push -9000
    push 9000
    call_builtin rand
    store_pop
    push_local_address hit
    push 0
    store_pop
@fall:
    frame
    push_local hit
    jump_false @moving
    jump @again
@moving:
    push_local heading
    push_local speed
    call_builtin_drop x_advance   ; along the heading; angle only turns the picture
    push_local_address angle
    push_local spin
    add_assign
    pop
    push_local y
    push 216
    gt
    push_local x
    push -16
    lt
    or
    push_local x
    push 336
    gt
    or
    jump_false @on_screen
    jump @again
@on_screen:
    push_global ship_id
    call_builtin get_dist
    push CRASH_RADIUS
    lt
    jump_false @fall
    push game_over
    push 1
    store_pop
    jump @fall
end

; ---------------------------------------------------------------------------
; An explosion grows and turns for a few frames, then goes.
process boom (x, y)
    private frames_left = 8
    push_local_address file
    push_global gfx
    store_pop
    push_local_address graphic
    push G_BOOM
    store_pop
    push_local_address size
    push 50
    store_pop
@burn:
    frame
    push_local_address size
    push 15
    add_assign
    pop
    push_local_address angle
    push 30000
    add_assign
    pop
    push_local_address frames_left
    pre_dec
    push 0
    gt
    jump_false @out
    jump @burn
@out:
end
