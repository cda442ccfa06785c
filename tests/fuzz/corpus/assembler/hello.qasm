; Three processes take turns, frame after frame: each walker adds its letter
; to a shared string as many times as it was asked to, and the main process
; prints the string once every walker has ended.

.string order 200          ; a string variable of up to 201 characters
.local letter              ; two extra public locals for the walkers
.local turns

process main
    push order
    push "Qorlune says hello. Turns taken: "
    string_assign              ; order := the greeting
    pop
    push 'A'
    push 3
    call_process walker        ; walker('A', 3) runs at once, up to its first FRAME
    pop
    push 'B'
    push 2
    call_process walker
    pop
    push 'C'
    push 1
    call_process walker
    pop
wait:
    frame
    push type(walker)
    call_builtin get_id        ; any walker left?
    jump_false done            ; get_id gives 0 once there is none
    jump wait
done:
    push order
    push 0
    call_builtin exit          ; prints the string and ends with status 0
end

process walker(letter, turns)
again:
    push order
    push_local letter
    string_append              ; order := order + letter
    pop
    frame
    push_local_address turns
    pre_dec
    push 0
    gt
    jump_false finished
    jump again
finished:
end
